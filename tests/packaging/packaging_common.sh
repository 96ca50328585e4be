# Shared by the packaging tests: failures counted instead of stopping at the first, the files
# an example folder must hold, and the image of an end-to-end fixture worked by hand
# (tests/data/e2e). Sourced; it defines functions only.

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# Ends the test with its verdict.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$1: $failures failures"
        exit 1
    fi
    echo "$1: passed"
    exit 0
}

# The files of the examples, as the project keeps them: without the images and reports
# that runs leave beside them. Needs the git checkout (CI runs as root on any clone).
example_files() {
    local files
    files=$(git -c safe.directory='*' -C "$1" ls-files examples)
    if [ -z "$files" ]; then
        fail "git ls-files lists no examples in $1"
        return
    fi
    echo "$files" | LC_ALL=C sort
}

# The bytes of a file as upper-case hexadecimal digits, without blanks.
file_hex() {
    od -An -v -tx1 "$1" | tr -d ' \n' | tr a-f A-F
}

# The bytes that a fixture's NAME.hex describes, in the form of file_hex: "XX*N" stands for
# N bytes XX, "#" starts a comment.
fixture_hex() {
    awk '{ sub(/#.*/, "")
           for (i = 1; i <= NF; i++) {
               count = split($i, part, "*") == 2 ? part[2] : 1
               for (j = 0; j < count; j++) printf "%s", toupper(part[1])
           } }' "$1"
}

# Checks that quillo-run (given as a command) assembled FOLDER/NAME.asm, a copy of the
# fixture NAME, with status 0 and wrote the image the fixture gives. The caller ran it.
check_fixture_image() {
    local what=$1 status=$2 image=$3 fixture=$4
    if [ "$status" -ne 0 ]; then
        fail "$what: exit status $status, not 0"
    elif [ ! -f "$image" ]; then
        fail "$what: no image $image"
    elif [ "$(file_hex "$image")" != "$(fixture_hex "$fixture")" ]; then
        fail "$what: the image differs from $fixture"
    fi
}

# Renders a manual page with man (ARGUMENTS: "-l FILE" or a page name) and fails on every
# warning of man and groff. SCRATCH is a file name prefix for the output.
check_manual_page() {
    local scratch=$1
    shift
    if ! command -v man >/dev/null; then
        fail "no man: install the Debian package man-db (tools/install-test-deps installs it)"
    elif ! MANWIDTH=80 man --warnings -E UTF-8 "$@" >"$scratch.out" 2>"$scratch.err"; then
        fail "man $*: $(cat "$scratch.err")"
    elif [ -s "$scratch.err" ]; then
        fail "man $* warns:"
        cat "$scratch.err"
    elif ! grep -q "^NAME" "$scratch.out"; then
        fail "man $* shows no page"
    fi
}

# Runs quillo-run (the command RUN...) on every example source in the installed examples
# folder FOLDER, from that folder, as a person tries them: each must end with status 0 and
# print no warning or error. SCRATCH is a folder for the output.
check_installed_examples() {
    local folder=$1 scratch=$2 source status count=0
    shift 2
    while IFS= read -r source; do
        count=$((count + 1))
        (cd "$folder" && "$@" "$source" >"$scratch/example.out" 2>"$scratch/example.err")
        status=$?
        if [ $status -ne 0 ] || [ -s "$scratch/example.err" ]; then
            fail "installed example $source: status $status:"
            cat "$scratch/example.out" "$scratch/example.err"
        fi
    done < <(cd "$folder" && find . -name '*.asm' | sed 's|^\./||' | LC_ALL=C sort)
    [ $count -ge 5 ] || fail "only $count examples in $folder"
}
