# Shared by the scripts that run the Windows builds under wine: the packages they need and
# the environment of the one wine prefix of a test run (made by wine_prefix.sh setup).
# Sourced; it defines functions only.

# Fails, naming the Debian packages, when wine or the x86-64 cross compiler is missing.
quillo_wine_require_packages() {
    local missing=() tool
    command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
    for tool in wine wineboot wineserver; do
        command -v $tool >/dev/null || { missing+=(wine); break; }
    done
    [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing+=(wine64)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "FAIL: the wine tests need the Debian packages: ${missing[*]} (tools/install-test-deps installs them)"
        return 1
    fi
}

# ROOT/prefix is the prefix and ROOT/home the HOME it is made and used with: wineboot links
# the profile's Desktop and other folders to $HOME, and a temporary one keeps the tests away
# from every real file. Wine's null display driver needs no X server.
quillo_wine_use_prefix() {
    export WINEPREFIX=$1/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export HOME=$1/home USER=$(id -un)
    # Unix file names reach wine as UTF-8, and the ANSI code page is 1252 whatever the
    # caller's locale: the tests use folder names with "€".
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    unset DISPLAY WAYLAND_DISPLAY
}

# The Windows path of an absolute Unix path, through drive Z: (the whole Unix tree in a
# fresh prefix). Saves a winepath process for each path.
quillo_wine_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

# Runs a Windows program under wine (ARGUMENTS: the program and its arguments) with a time
# limit of 60 s. Once in a while, in a full parallel test run on a busy machine, a program
# came back from wine with status 1 before it had printed a byte (never when the same test
# ran alone, even beside a full load). Such a start is made once more. quillo-run prints on
# every path by which it returns, and a program that crashes under wine starts wine's
# debugger (a time-out here), so no failure of the program is taken for wine's. When
# QUILLO_WINE_RETRIES names a file, each retry is noted there, for the test's own log.
quillo_wine_run() {
    local out err status
    out=$(mktemp) err=$(mktemp)
    timeout 60 wine "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 1 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
        [ -n "${QUILLO_WINE_RETRIES:-}" ] &&
            echo "note: wine gave status 1 and no output for $* in $PWD: started again" >>"$QUILLO_WINE_RETRIES"
        timeout 60 wine "$@" >"$out" 2>"$err"
        status=$?
    fi
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
    return "$status"
}
