#!/usr/bin/env bash
# The Windows archives that cpack makes from the two Windows builds: each holds exactly the
# programs, the README, the changelog, the licence and the examples, in one folder named like the
# archive, its programs built for its processor (x86-64 or i686, read from the PE header).
# The 64-bit quillo-run.exe taken from its archive assembles an example and a fixture in a
# folder of their own under wine, and every example where the archive holds it.
#
# Usage: windows_zip_test.sh BUILD SOURCE_TREE VERSION WINE_ROOT PROGRAMS...
# ctest runs it in the prefix of the fixture wine_prefix.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/packaging_common.sh"
. "$here/../windows/wine_env.sh"
build=$1 tree=$2 version=$3
root=$(cd "$4" 2>/dev/null && pwd || echo "$4")
shift 4
programs=("$@")

quillo_wine_require_packages || exit 1
command -v unzip >/dev/null || { echo "FAIL: no unzip: install the Debian package unzip (tools/install-test-deps installs it)"; exit 1; }
[ -d "$root/prefix" ] || { echo "FAIL: no wine prefix in '$root': run the test through ctest (fixture wine_prefix)"; exit 1; }

work=$(mktemp -d /tmp/quillo-windows-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 124' TERM INT

if ! cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack -G ZIP"
    finish windows_zip
fi
diff <(printf 'quillo-%s-windows-%s.zip\n' "$version" i686 "$version" x86_64) \
     <(cd "$work/package" && ls -- *.zip) >"$work/archives.diff" ||
    { fail "the archives (expected <, written >):"; cat "$work/archives.diff"; }

# The machine field of a PE file's COFF header: 8664 for x86-64, 014c for i386.
pe_machine() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

for architecture in x86_64 i686; do
    name=quillo-$version-windows-$architecture
    archive=$work/package/$name.zip
    [ -f "$archive" ] || continue
    expected=("${programs[@]}" README.md CHANGELOG.md COPYING copyright)
    while read -r example; do expected+=("$example"); done < <(example_files "$tree")
    diff <(printf "$name/%s\n" "${expected[@]}" | LC_ALL=C sort) \
         <(unzip -Z1 "$archive" | grep -v '/$' | LC_ALL=C sort) >"$work/files.diff" ||
        { fail "$name.zip (expected <, archived >):"; cat "$work/files.diff"; }
    unzip -q "$archive" -d "$work/$architecture" || fail "unzip $name.zip"
    machine=$([ $architecture = x86_64 ] && echo 8664 || echo 014c)
    for program in "${programs[@]}"; do
        file=$work/$architecture/$name/$program
        [ -f "$file" ] && [ "$(pe_machine "$file")" = $machine ] ||
            fail "$name.zip: $program is not a program for $architecture"
    done
done

# The 64-bit archive as a person unpacks it, the sources in a folder of their own.
run="$work/x86_64/quillo-$version-windows-x86_64/quillo-run.exe"
if [ -f "$run" ]; then
    quillo_wine_use_prefix "$root"
    export QUILLO_WINE_RETRIES=$work/wine-retries.log
    mkdir -p "$work/project"
    cp "$tree"/examples/split/* "$tree/tests/data/e2e/org_entry.asm" "$work/project/"
    (cd "$work/project" && quillo_wine_run "$run" main.asm >"$work/run.out" 2>&1)
    status=$?
    if [ $status -ne 0 ] || [ ! -s "$work/project/main.kqt" ] || ! grep -q "no fatal errors" "$work/run.out"; then
        fail "quillo-run.exe main.asm (examples/split) under wine gave status $status:"
        cat "$work/run.out"
    fi
    (cd "$work/project" && quillo_wine_run "$run" org_entry.asm >"$work/run.out" 2>&1)
    check_fixture_image "quillo-run.exe org_entry.asm under wine" $? "$work/project/org_entry.kqt" \
        "$tree/tests/data/e2e/org_entry.hex"
    # Every example in the archive's examples folder, beside the programs.
    check_installed_examples "$(dirname "$run")/examples" "$work" quillo_wine_run "$run"
    [ -f "$QUILLO_WINE_RETRIES" ] && cat "$QUILLO_WINE_RETRIES"
fi

finish windows_zip
