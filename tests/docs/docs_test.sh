#!/usr/bin/env bash
# Every command and example that README.md and the manual pages give a user to copy, run as a
# user runs it, in document order, in a folder of its own that stands for the checkout (the
# examples, the build as build/, a game.asm), with a home of its own where the build is
# installed under ~/.local, on the PATH, as the README installs it; the paths of the Debian
# package stand for those under ~/.local:
# - README.md: every fenced block, by its language. console: each "$ " command is run, and
#   the output shown under it must be its output (or, where none is shown, it must succeed);
#   sh: the block runs in one shell and must succeed; asm: each line assembles to the bytes
#   its comment ends in, and has a fatal error where its comment says "Syntax Error";
#   make and ninja: the rule assembles, does nothing when nothing changed, assembles again
#   when an include changed, and fails again after a failed run; json, lua, c: see below.
#   And every inline command: `quillo-run ...`, `man ...`, `tools/...` and the like.
# - The manual pages, as man shows them: each block of EXAMPLES is a console session or
#   one of the README's blocks, word for word.
# What cannot run here is listed below with the reason; any other block or command that no
# rule takes fails the test, so that a new one gets a rule or a reason.
#
# Usage: docs_test.sh BUILD SOURCE_TREE VERSION
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../packaging/packaging_common.sh"
build=$(cd "$1" && pwd) tree=$(cd "$2" && pwd) version=$3

# What cannot run here, by the block's first line or the inline command, and why.
declare -A cannot_run=(
    ["sudo dpkg -i quillo_${version}_amd64.deb"]="installs the package system-wide: packaging_deb installs it with dpkg -i and removes it"
    ["sudo dpkg -r quillo"]="removes the package system-wide: packaging_deb does it"
    ["C:\\Tools\\quillo-${version}-windows-x86_64\\quillo-run.exe game.asm"]="Windows: packaging_windows_zip runs quillo-run.exe from the archive under wine"
    ["cd build && cpack"]="packs this test's own build: packaging_deb and packaging_windows_zip run cpack on it"
    ["cpack -G DEB"]="packs this test's own build: packaging_deb runs it"
    ["cpack -G ZIP"]="packs this test's own build: packaging_windows_zip runs it"
    ["cmake --build build"]="builds the build folder that this test runs from"
    ["cmake --install build"]="installs into the build's prefix, /usr/local: the same command with --prefix ~/.local runs"
    ["tools/demo"]="configures and builds the checkout's build/ for itself; its account is the console block after it"
    ["tools/test"]="runs this test among all the others"
    ["tools/fuzz"]="fuzzes for a minute: tools/test runs it"
    ["tools/install-test-deps"]="installs Debian packages: tools/test runs it first"
    ["tools/uninstall-screenshot"]="renders the wizard under Xvfb, whose packages the tests do not install"
    ["ctest --test-dir build -R 'wine|windows'"]="runs tests of this same suite"
    ["ctest --test-dir build -R '[Uu]ninstall'"]="runs tests of this same suite"
    ["cd editors/vscode && npm ci"]="tools/install-test-deps runs npm ci there; vscode_extension packages the extension with vsce; no VS Code here"
    ["char commandLine[] = \"\\\"@C:\\\\work\\\\game.asm\\\"\";"]="Windows: windows_wine_parity starts quillo.exe with this call (process/process_win32.cpp) under wine"
    ["build/bin/quillo-run [OPTIONS] SOURCE"]="a synopsis"
    ["build/bin/quillo-test [--junit FILE] [--lcov FILE] [-k TEXT] [--program-folder DIR] SOURCE"]="a synopsis"
    ["build/bin/quillo-run examples/NAME.asm"]="NAME stands for each example: ExamplesAssembleWithoutErrors and the packaging tests run them all"
    ["build/bench/quillo_bench_source --lines N [--seed S] [--budget-lines M] [--extra-labels PERCENT] [--out FILE]"]="a synopsis"
    ["build/bench/quillo_bench_run SOURCE"]="a synopsis"
    ["tools/bench [--runs N] [--seed S] [--no-pasmo] [--keep]"]="a synopsis; the benchmark runs for minutes"
    ["tools/bench"]="the benchmark runs for minutes"
    ["build/bench/quillo_bench_tests --quillo-test build/bin/quillo-test [--tests N] [--runs N]"]="a synopsis"
)

work=$(mktemp -d /tmp/quillo-docs.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 124' TERM INT

checkout=$work/checkout
mkdir -p "$checkout" "$work/home" "$work/game"
cp -r "$tree/examples" "$checkout/examples"
ln -s "$build" "$checkout/build"
# The user's own game, for the commands that name game.asm (in the POSIX example too).
cp "$tree/examples/hello.asm" "$checkout/game.asm"
cp "$tree/examples/hello.asm" "$checkout/-game.asm"
cp "$tree/examples/hello.asm" "$work/game/game.asm"
# What runs here stays in the work folder, also when a new command lacks its reason above:
# sudo refuses, and cmake installs only into a prefix given on its command line.
mkdir -p "$work/guard"
printf '#!/bin/sh\necho "sudo is not run by the documentation test" >&2\nexit 1\n' >"$work/guard/sudo"
cat >"$work/guard/cmake" <<EOF
#!/bin/sh
case " \$* " in
    *" --install "*" --prefix "*) ;;
    *" --install "*) echo "cmake --install without --prefix is not run by the documentation test" >&2; exit 1 ;;
esac
exec $(command -v cmake) "\$@"
EOF
chmod +x "$work/guard/sudo" "$work/guard/cmake"
export HOME=$work/home PATH=$work/home/.local/bin:$work/guard:$PATH LC_ALL=C.UTF-8 MANWIDTH=80
unset MANPATH
prefix=$HOME/.local
# The product installed, as the Debian section's dpkg -i (which cannot run here) installs it,
# for the commands that the README gives before its own `cmake --install`.
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

# The paths of the Debian package and of the C example, as they are here.
as_here() {
    sed -e "s|/usr/lib/quillo|$prefix/lib/quillo|g" -e "s|/usr/share/doc/quillo|$prefix/share/doc/quillo|g" \
        -e "s|/home/me/game|$work/game|g"
}
# The elapsed time is the one value that a run may change.
masked() { sed 's/^\(  elapsed: *\)[0-9.]* s$/\1* s/'; }

run_console() {  # FILE WHERE FOLDER: "$ " commands, each followed by the output it shows
    local file=$1 where=$2 folder=$3 command= shown= line
    check_command() {
        [ -z "$command" ] && return
        local actual status
        actual=$(cd "$folder" && bash -c "$(echo "$command" | as_here)" 2>&1 </dev/null)
        status=$?
        if [ -z "$shown" ]; then
            [ $status -eq 0 ] || fail "$where: '$command' ended with status $status: $actual"
        elif [ "$(echo "$actual" | masked)" != "$(printf '%s' "$shown" | masked)" ]; then
            fail "$where: '$command' shows (expected <, actual >):"
            diff <(printf '%s' "$shown" | masked) <(echo "$actual" | masked)
        fi
    }
    while IFS= read -r line; do
        if [[ $line == '$ '* ]]; then
            check_command
            command=${line#\$ } shown=
        else
            shown+="$line"$'\n'
        fi
    done <"$file"
    check_command
}

run_sh() {  # FILE WHERE: one shell, every command must succeed
    local output
    output=$(cd "$checkout" && as_here <"$1" | bash -e 2>&1) || fail "$2: failed: $output"
}

# Each line's bytes from the listing; a line whose comment ends in bytes must assemble to them,
# and a line whose comment says "Syntax Error" must get one, as no other line may.
run_asm() {
    local folder=$work/asm-$3
    mkdir -p "$folder"
    cp "$tree"/examples/split/*.inc "$folder/"  # for INCLUDE "screen.inc"
    cp "$1" "$folder/example.asm"
    (cd "$folder" && "$build/bin/quillo-run" -w --lst example.lst example.asm >/dev/null 2>&1)
    [ -s "$folder/example.lst" ] || { fail "$2: no listing"; return; }
    awk -v where="$2" '
        function check() {
            if (number == "") return
            claim = ""
            if (match(text, /[:;] ([0-9A-F][0-9A-F] )*[0-9A-F][0-9A-F]$/)) claim = substr(text, RSTART + 2)
            if (claim != "" && claim != bytes) printf "FAIL %s line %d: %s gives %s\n", where, number, text, bytes
            if ((text ~ /Syntax Error/) != error) printf "FAIL %s line %d: %s %s\n", where, number, text, error ? "gets a fatal error" : "gets no Syntax Error"
        }
        /^==== / { check(); number = ""; main = ($2 == "example.asm"); next }
        main && /^ *[0-9]+  / {
            check()
            number = substr($0, 1, 6) + 0; bytes = substr($0, 15, 26); sub(/ +$/, "", bytes)
            text = substr($0, 41); error = 0; next
        }
        main && /^        error: / { error = 1 }
        END { check() }' "$folder/example.lst" >"$folder/failures"
    while IFS= read -r line; do fail "${line#FAIL }"; done <"$folder/failures"
}

# A build file and a game with an include, in a folder of their own. The rule must assemble,
# do nothing the next time, assemble again when the include changes, and fail again after a
# failed run instead of finding the image of that run up to date.
run_build_rule() {  # FILE WHERE NAME TOOL RULE_FILE NOTHING_TO_DO
    local folder=$work/$3 tool=$4 out
    mkdir -p "$folder"
    cp "$1" "$folder/$5"
    printf '        ORG 8000\n        INCLUDE "lib.inc"\n        RET\n' >"$folder/game.asm"
    printf 'LIB:    NOP\n' >"$folder/lib.inc"
    touch -d '-1 minute' "$folder"/*
    step() {  # EXPECTED_STATUS WHAT
        out=$(cd "$folder" && $tool 2>&1)
        local status=$?
        if { [ "$1" = 0 ] && [ $status -ne 0 ]; } || { [ "$1" != 0 ] && [ $status -eq 0 ]; }; then
            fail "$2: $tool ended with status $status: $out"
        fi
    }
    step 0 "$2: first $tool"
    [ -f "$folder/game.kqt" ] || fail "$2: $tool wrote no game.kqt"
    step 0 "$2: $tool again"
    [[ $out == *"$6"* ]] || fail "$2: $tool again did work: $out"
    # Everything older than the include that changes, whatever the clock's resolution.
    touch -d '-10 seconds' "$folder"/game.*
    printf 'LIB:    HALT\n' >"$folder/lib.inc"
    step 0 "$2: $tool after the include changed"
    [[ $out == *"Assembled game.asm"* ]] || fail "$2: $tool did not assemble after the include changed: $out"
    printf 'LIB:    LDX A,5\n' >"$folder/lib.inc"
    step 1 "$2: $tool with a fatal error"
    step 1 "$2: $tool again after the failed run"
}

# The POSIX C fragment, in a program that declares what it uses, must have quillo write the
# image beside the source it names.
run_c() {
    local folder=$work/c-$3
    mkdir -p "$folder"
    {
        printf '#include <spawn.h>\n#include <sys/wait.h>\nextern char **environ;\n'
        printf 'int main(void)\n{\n    pid_t pid;\n    int status;\n'
        as_here <"$1"
        printf '    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;\n}\n'
    } >"$folder/example.c"
    rm -f "$work/game/game.kqt"
    if ! cc -Wall -Werror -o "$folder/example" "$folder/example.c" 2>"$folder/cc.err"; then
        fail "$2: does not compile: $(cat "$folder/cc.err")"
    elif ! "$folder/example" || [ ! -s "$work/game/game.kqt" ]; then
        fail "$2: quillo wrote no game.kqt"
    fi
}

# A VS Code task: valid JSON whose problem matcher is the extension's.
run_json() {
    node -e '
        const fs = require("fs");
        const task = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
        const manifest = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
        const names = manifest.contributes.problemMatchers.map((matcher) => "$" + matcher.name);
        for (const t of task.tasks)
            if (!names.includes(t.problemMatcher)) throw new Error(t.problemMatcher + " is not among " + names);
    ' "$1" "$tree/editors/vscode/package.json" 2>"$work/json.err" || fail "$2: $(cat "$work/json.err")"
}

# The Neovim set-up holds what editors/neovim/quillo.lua holds, whose end-to-end test runs it.
run_lua() {
    diff <(grep -v '^--' "$tree/editors/neovim/quillo.lua") "$1" >"$work/lua.diff" ||
        { fail "$2: differs from editors/neovim/quillo.lua:"; cat "$work/lua.diff"; }
}

blocks=0 commands=0 skipped=0
run_block() {  # LANGUAGE FILE WHERE INDEX FOLDER (where console commands run)
    local first
    first=$(head -n 1 "$2")
    blocks=$((blocks + 1))
    if [ -n "${cannot_run[$first]+set}" ]; then
        echo "not run: $3: $first: ${cannot_run[$first]}"
        skipped=$((skipped + 1))
        return
    fi
    echo "run: $3: $1: $first"
    case "$1" in
        console) run_console "$2" "$3" "$5" ;;
        sh) run_sh "$2" "$3" ;;
        asm) run_asm "$2" "$3" "$4" ;;
        make) run_build_rule "$2" "$3" "make-$4" make Makefile "is up to date" ;;
        ninja) run_build_rule "$2" "$3" "ninja-$4" ninja build.ninja "no work to do" ;;
        c) run_c "$2" "$3" "$4" ;;
        json) run_json "$2" "$3" ;;
        lua) run_lua "$2" "$3" ;;
        text)
            if [[ $first == "examples/lib.inc:2:9: error: "* ]]; then
                run_diagnostic_example "$2" "$3"
            else
                fail "$3: a text block that no rule runs: $first"
            fi ;;
        *) fail "$3: no rule runs a block of language '$1': $first" ;;
    esac
}

# The account of an error in an include file, from a game whose third line includes it.
run_diagnostic_example() {
    local folder=$work/diagnostic
    mkdir -p "$folder/examples"
    ln -s "$build" "$folder/build"
    printf '; game.asm\n        ORG 8000\n        INCLUDE "lib.inc"\n' >"$folder/examples/game.asm"
    printf '; lib.inc\n        LDX A,5\n' >"$folder/examples/lib.inc"
    diff "$1" <(cd "$folder" && build/bin/quillo-run examples/game.asm 2>&1 >/dev/null) >"$work/diagnostic.diff" ||
        { fail "$2: the account differs (shown <, actual >):"; cat "$work/diagnostic.diff"; }
}

# Names with the version carry this one.
while IFS= read -r named; do
    [[ $named == *"$version"* ]] || fail "a package name without the version $version: $named"
done < <(grep -ohE 'quillo[-_][0-9]+\.[0-9]+\.[0-9]+[-_.a-zA-Z0-9]*' "$tree/README.md" "$tree"/docs/man/*.in)

# README.md: the fenced blocks in files of their own, and the inline commands, in order.
mkdir -p "$work/readme"
awk -v folder="$work/readme" '
    /^```/ {
        if (!inside) { inside = 1; count++; file = sprintf("%s/%03d.block", folder, count)
                       printf "%s %d\n", substr($0, 4), NR > (folder "/" sprintf("%03d.where", count)); next }
        inside = 0; close(file); next
    }
    inside { print > file; next }
    {
        line = $0
        while (match(line, /`[^`]+`/)) {
            count++
            printf "%d\n", NR > (folder "/" sprintf("%03d.inline", count))
            print substr(line, RSTART + 1, RLENGTH - 2) > (folder "/" sprintf("%03d.block", count))
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$tree/README.md"

# A command: a program of the product or a tool that the README tells to run, with what it is
# given; a name or a folder alone is none.
command_pattern='^(quillo-run|quillo-test|cmake|cpack|ctest|man|objcopy|z80dasm|sudo|npx|npm) |^(tools|build/bin|build/bench)/[^ ]*[^/ ]( |$)'
for block in "$work"/readme/*.block; do
    index=$(basename "$block" .block)
    if [ -f "$work/readme/$index.where" ]; then
        read -r language number <"$work/readme/$index.where"
        run_block "$language" "$block" "README.md:$number" "$index" "$checkout"
    else
        command=$(cat "$block")
        [[ $command =~ $command_pattern ]] || continue
        commands=$((commands + 1))
        if [ -n "${cannot_run[$command]+set}" ]; then
            echo "not run: README.md:$(cat "$work/readme/$index.inline"): $command: ${cannot_run[$command]}"
            skipped=$((skipped + 1))
            continue
        fi
        output=$(cd "$checkout" && bash -c "$command" 2>&1 </dev/null) ||
            fail "README.md:$(cat "$work/readme/$index.inline"): '$command' failed: $output"
    fi
done
[ -x "$prefix/bin/quillo-run" ] || fail "README.md: no block installed quillo-run into ~/.local"

# The manual pages as man shows them: the indented blocks of EXAMPLES, each page's sessions
# in a folder of their own with a game.asm and the image that its make rule made.
for page in "$prefix"/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    folder=$work/user-$name
    mkdir -p "$folder"
    cp "$tree/examples/hello.asm" "$folder/game.asm"
    (cd "$folder" && quillo-run game.asm >/dev/null)
    man -l "$page" 2>/dev/null | awk -v folder="$work/man-$name" '
        /^[A-Z]/ { examples = ($0 == "EXAMPLES"); next }
        examples && /^              / { if (!inside) { count++; inside = 1; system("mkdir -p " folder) }
                                        print substr($0, 15) > sprintf("%s/%d", folder, count); next }
        { inside = 0 }'
    for block in "$work/man-$name"/*; do
        [ -f "$block" ] || continue
        if head -n 1 "$block" | grep -q '^\$ '; then
            run_block console "$block" "$name(1) EXAMPLES" "man-$name-$(basename "$block")" "$folder"
            continue
        fi
        same=
        for readme in "$work"/readme/*.where; do
            cmp -s "$block" "${readme%.where}.block" && same=$readme
        done
        if [ -z "$same" ]; then
            fail "$name(1) EXAMPLES: a block that is no session and not in README.md: $(head -n 1 "$block")"
            continue
        fi
        read -r language number <"$same"
        run_block "$language" "$block" "$name(1) EXAMPLES" "man-$name-$(basename "$block")" "$folder"
    done
done

echo "$blocks blocks and $commands inline commands, $skipped of them not run (reasons above)"
finish docs
