#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix: the tree holds exactly the programs,
# the command links, the examples' link beside the programs, the manual pages and the
# documents; moved elsewhere as a whole, its bin/quillo-run assembles from any folder, every
# installed example among them, and quillo's folder is found through the link (a relative
# INCBIN name is taken from lib/quillo/). Every command shows the version, each manual page
# renders without a warning, and the options of quillo-run --help are those of its page.
#
# Usage: install_tree_test.sh BUILD SOURCE_TREE VERSION PROGRAMS...
# PROGRAMS: the programs installed into lib/quillo (quillo quillo-run [quillo-lsp]).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/packaging_common.sh"
build=$1 tree=$2 version=$3
shift 3
programs=("$@")

work=$(mktemp -d /tmp/quillo-install-tree.XXXXXX)
trap 'rm -rf "$work"' EXIT
first="$work/first prefix"
if ! cmake --install "$build" --prefix "$first" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install"
    finish install_tree
fi

# The whole tree, links included.
expected=()
pages=()
for program in "${programs[@]}"; do
    expected+=("lib/quillo/$program")
    if [ "$program" != quillo ]; then expected+=("bin/$program"); fi
    pages+=("$program")
done
for page in "${pages[@]}"; do expected+=("share/man/man1/$page.1.gz"); done
expected+=(lib/quillo/examples share/doc/quillo/README.md share/doc/quillo/CHANGELOG.md share/doc/quillo/copyright
    share/doc/quillo/changelog.gz share/lintian/overrides/quillo)
while read -r example; do expected+=("share/doc/quillo/$example"); done < <(example_files "$tree")
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
     <(cd "$first" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/tree.diff" ||
    { fail "the installed tree (expected <, installed >):"; cat "$work/tree.diff"; }
for link in "$first"/bin/* "$first/lib/quillo/examples"; do
    target=$(readlink "$link")
    case "$target" in
        "") fail "${link#"$first"/} is not a link" ;;
        /*) fail "${link#"$first"/} links to an absolute path: $target" ;;
    esac
done

# The tree moved as a whole keeps working.
prefix="$work/moved €"
mv "$first" "$prefix"
run="$prefix/bin/quillo-run"
mkdir -p "$work/sources" "$work/elsewhere"
cp "$tree/tests/data/e2e/org_entry.asm" "$work/sources/"
(cd "$work/elsewhere" && "$run" "$work/sources/org_entry.asm" >"$work/run.out" 2>&1)
check_fixture_image "absolute path from another folder" $? "$work/sources/org_entry.kqt" \
    "$tree/tests/data/e2e/org_entry.hex"
rm -f "$work/sources/org_entry.kqt"
(cd "$work/sources" && "$run" org_entry.asm >"$work/run.out" 2>&1)
check_fixture_image "relative path" $? "$work/sources/org_entry.kqt" "$tree/tests/data/e2e/org_entry.hex"

# Every installed example assembles where it is installed, without a warning, and writes
# nothing beside the programs.
ls -A "$prefix/lib/quillo" >"$work/programs-before"
check_installed_examples "$prefix/share/doc/quillo/examples" "$work" "$run"
ls -A "$prefix/lib/quillo" | diff "$work/programs-before" - >/dev/null ||
    fail "the examples wrote into lib/quillo: $(ls -A "$prefix/lib/quillo" | tr '\n' ' ')"

# INCBIN "probe.bin" is taken from quillo's folder, lib/quillo, which the link leads to:
# 12 34 56 at 8000H, end 8003H, checksum 12 + 34 + 56 = 009CH.
printf '\x12\x34\x56' >"$prefix/lib/quillo/probe.bin"
printf '        ORG 8000\n        INCBIN "probe.bin"\n' >"$work/sources/probe.asm"
printf '80*128 FE*5 F1  51 55 49 4C 4C 4F 00  80 00 80 03  12 34 56 00  00 9C 00*20\n' >"$work/probe.hex"
(cd / && "$run" "$work/sources/probe.asm" >"$work/run.out" 2>&1)
status=$?
check_fixture_image "INCBIN from quillo's folder" $status "$work/sources/probe.kqt" "$work/probe.hex"
[ $status -eq 0 ] || cat "$work/run.out"

# Every command reports the one version (a server without the option ends at the end of its input).
for command in "$prefix"/bin/*; do
    name=$(basename "$command")
    shown=$(timeout 10 "$command" --version </dev/null 2>&1)
    [ "$shown" = "$name $version" ] || fail "$name --version shows '$shown', not '$name $version'"
done
grep -aq "quillo version $version" "$prefix/lib/quillo/quillo" || fail "quillo holds no version text $version"

for page in "${pages[@]}"; do
    check_manual_page "$work/$page" -l "$prefix/share/man/man1/$page.1.gz"
done
# Every option of --help is on the page, and the page has no other.
for command in quillo-run quillo-test; do
    [ -e "$prefix/bin/$command" ] || continue
    help_options=$("$prefix/bin/$command" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ' | LC_ALL=C sort -u)
    page_options=$(gzip -dc "$prefix/share/man/man1/$command.1.gz" |
        awk '/^\.SH / { in_options = ($0 ~ /^\.SH OPTIONS/) } in_options && previous ~ /^\.TP/ { print } { previous = $0 }' |
        grep -oE '^\.[A-Z]+ +\\-\\-[a-z\\-]+' | sed 's/.*\\-\\-/--/; s/\\-/-/g' | LC_ALL=C sort -u)
    [ -n "$help_options" ] || fail "no option found in $command --help"
    [ "$help_options" = "$page_options" ] ||
        fail "options of $command --help and of its page differ: help [$(echo $help_options)] page [$(echo $page_options)]"
done

finish install_tree
