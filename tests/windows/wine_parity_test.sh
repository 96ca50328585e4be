#!/usr/bin/env bash
# The x86-64 Windows build under wine against the Linux build, on the same sources: each
# end-to-end fixture (tests/data/e2e) and each example must give the same image and report
# bytes (the elapsed value in the report masked) and the same file names, and a relative
# name such as "@demo.asm" must be resolved against quillo.exe's own folder, whatever the
# folder it was started from. quillo.exe is started through element0_driver.exe, which puts
# "@path" first on the command line with the CreateProcess call of quillo-run, all sources in
# one wine process; quillo-run.exe itself is run once and its account compared as well.
# Every folder name holds a blank and "€", which the Windows code page 1252 has and Latin-1
# lacks.
#
# Usage: wine_parity_test.sh LINUX_BIN WINDOWS_X86_64_BUILD WINE_ROOT SOURCE_TREE
# ctest runs it as windows_wine_parity, in the prefix of the fixture wine_prefix.
set -uo pipefail

if [ -z "${QUILLO_WINE_PARITY_TIMED:-}" ]; then
    export QUILLO_WINE_PARITY_TIMED=1
    exec timeout 240 "$0" "$@"
fi

started=$SECONDS
. "$(dirname "$0")/wine_env.sh"
absolute() { [ -n "$1" ] && [ -d "$1" ] && (cd "$1" && pwd); }
linux_bin=$(absolute "${1:-}")
windows_build=$(absolute "${2:-}")
root=$(absolute "${3:-}")
tree=$(absolute "${4:-}")

quillo_wine_require_packages || exit 1
for program in "$windows_build/bin/quillo.exe" "$windows_build/bin/quillo-run.exe" \
               "$windows_build/launcher/element0_driver.exe"; do
    if [ -z "$windows_build" ] || [ ! -f "$program" ]; then
        echo "FAIL: no x86-64 Windows build in '$windows_build': configure again and build (cmake -S . -B build && cmake --build build)"
        exit 1
    fi
done
[ -x "$linux_bin/quillo" ] && [ -x "$linux_bin/quillo-run" ] || { echo "FAIL: no Linux build in '$linux_bin'"; exit 1; }
[ -d "$root/prefix" ] || { echo "FAIL: no wine prefix in '$root': run the test through ctest (fixture wine_prefix)"; exit 1; }
quillo_wine_use_prefix "$root"

work=$(mktemp -d /tmp/quillo-wine-parity.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 124' TERM INT

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The same tree for each side, the programs two levels below the examples. INCBIN
# "examples/ship.bin" of examples/sprites.asm is relative to quillo's folder, which holds the
# examples' data as the build tree and the installed layouts do.
fixtures=()
for source in "$tree"/tests/data/e2e/*.asm; do fixtures+=("$(basename "$source" .asm)"); done
for side in linux windows; do
    mkdir -p "$work/$side/tools €/bin" "$work/$side/fixtures €" "$work/$side/current €" "$work/$side/account €"
    cp "$tree"/tests/data/e2e/*.asm "$work/$side/fixtures €/"
    cp -r "$tree/examples" "$work/$side/examples"
    mkdir -p "$work/$side/tools €/bin/examples"
    cp "$tree/examples/ship.bin" "$work/$side/tools €/bin/examples/"
    cp "$tree/tests/data/e2e/errors.asm" "$work/$side/account €/"
    # The program folder's demo.asm and a decoy in the current folder: the two differ.
    printf '        ORG 9000\r\n        DEFB 1\r\n' > "$work/$side/tools €/bin/demo.asm"
    printf '        ORG 9000\r\n        DEFB 2\r\n' > "$work/$side/current €/demo.asm"
done
cp "$linux_bin/quillo" "$linux_bin/quillo-run" "$work/linux/tools €/bin/"
cp "$windows_build/bin/quillo.exe" "$windows_build/bin/quillo-run.exe" "$work/windows/tools €/bin/"

# Element 0 for each source, with the side's folder in place of SIDE and "/" as written.
# hello and split are named relative to quillo's folder; split as written on Windows.
elements=()
for name in "${fixtures[@]}"; do elements+=("@SIDE/fixtures €/$name.asm"); done
for name in loader memory sprites; do elements+=("@SIDE/examples/$name.asm"); done
elements+=("@../../examples/hello.asm" '@..\..\EXAMPLES\Split\Main.asm' "@demo.asm")

# The Linux runs go on while wine works; they write their complaints into linux.failures.
run_linux() {
    local element started=$SECONDS
    for element in "${elements[@]}"; do
        element=${element/SIDE/$work/linux}
        (cd "$work/linux/current €" && exec -a "$element" "$work/linux/tools €/bin/quillo") ||
            echo "FAIL [linux] $element: exit status $?"
    done
    (cd "$work/linux/account €" && "$work/linux/tools €/bin/quillo-run" errors.asm >"$work/linux.out" 2>"$work/linux.err")
    echo $? >"$work/linux.status"
    echo "$((SECONDS - started))" >"$work/linux.seconds"
}
run_linux >"$work/linux.failures" 2>&1 &
linux_pid=$!

wine_started=$SECONDS
windows_elements=()
for element in "${elements[@]}"; do
    [[ $element == @SIDE/* ]] && element="@$(quillo_wine_path "${element/#@SIDE/$work/windows}")"
    windows_elements+=("$element")
done
driver_output=$(cd "$work/windows/current €" &&
    timeout 120 wine "$windows_build/launcher/element0_driver.exe" \
        "$(quillo_wine_path "$work/windows/tools €/bin/quillo.exe")" \
        "$(quillo_wine_path "$work/windows/current €")" "${windows_elements[@]}" 2>&1) ||
    fail "[windows] element0_driver: exit status $?: $driver_output"
(cd "$work/windows/account €" &&
    timeout 120 wine "$work/windows/tools €/bin/quillo-run.exe" errors.asm >"$work/windows.out" 2>"$work/windows.err")
echo $? >"$work/windows.status"
wine_seconds=$((SECONDS - wine_started))

wait $linux_pid
while IFS= read -r line; do fail "${line#FAIL }"; done <"$work/linux.failures"
linux_seconds=$(cat "$work/linux.seconds")

# Same names, same bytes; the report's elapsed value is the only difference allowed.
listing() { (cd "$work/$1" && find . -type f ! -name quillo ! -name quillo-run ! -name '*.exe' | LC_ALL=C sort); }
names_linux=$(listing linux)
names_windows=$(listing windows)
if [ "$names_linux" != "$names_windows" ]; then
    fail "the two runs wrote different files (linux <, windows >):"
    diff <(echo "$names_linux") <(echo "$names_windows") | sed -n 's/^[<>]/  &/p'
fi
mask() { LC_ALL=C sed 's/^\[ELAPSED\]=[^\r]*\r$/[ELAPSED]=*\r/' "$1"; }
compared=0
while IFS= read -r file; do
    [ -f "$work/windows/$file" ] || continue
    case $file in
        *.log)
            cmp -s <(mask "$work/linux/$file") <(mask "$work/windows/$file") || {
                fail "${file#./} differs (linux <, windows >):"
                diff <(mask "$work/linux/$file" | cat -A) <(mask "$work/windows/$file" | cat -A) | head -20
            } ;;
        *)
            cmp -s "$work/linux/$file" "$work/windows/$file" || {
                fail "${file#./} differs (offset, linux byte, windows byte in octal):"
                cmp -l "$work/linux/$file" "$work/windows/$file" 2>&1 | head -10
            } ;;
    esac
    compared=$((compared + 1))
done <<<"$names_linux"

# Each source wrote something: runs that wrote nothing would compare equal.
shopt -s nocasematch
for element in "${elements[@]}"; do
    element=${element//\\//}
    name=$(basename "${element#@}" .asm)
    written=
    while IFS= read -r file; do
        [[ $file != ./account* && $file == */"$name".* && $file != *.asm ]] && { written=1; break; }
    done <<<"$names_linux"
    [ -n "$written" ] || fail "${element#@}: neither image nor report was written"
done
shopt -u nocasematch
# Relative names are resolved against the program's folder, not the current one.
for side in linux windows; do
    for output in demo.kqt demo.log; do
        [ -f "$work/$side/tools €/bin/$output" ] || fail "[$side] @demo.asm: no $output beside quillo"
    done
    extra=$(cd "$work/$side/current €" && ls | grep -vx demo.asm)
    [ -z "$extra" ] || fail "[$side] written into the current folder: $extra"
done

# quillo-run's account: the same text, with CR LF line ends on Windows.
account() { tr -d '\r' <"$1" | sed 's/^\(  elapsed: *\)[0-9.]* s$/\1* s/'; }
for stream in out err status; do
    if [ "$(account "$work/linux.$stream")" != "$(account "$work/windows.$stream")" ]; then
        fail "quillo-run's std$stream differs (linux <, windows >):"
        diff <(account "$work/linux.$stream") <(account "$work/windows.$stream")
    fi
done
grep -q "error: Syntax Error" "$work/linux.err" || fail "quillo-run reported no fatal error on errors.asm"

echo "wine parity: ${#elements[@]} sources and one quillo-run account, $compared files compared," \
     "$failures failures; Linux runs ${linux_seconds} s, wine runs ${wine_seconds} s, whole test $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
