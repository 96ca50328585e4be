#!/usr/bin/env bash
# The Debian package, as a person installs it: cpack makes it from the build; its control
# fields carry the version, the project as maintainer, a short and a long description, and
# run-time dependencies on the C and C++ libraries only; lintian finds no error in it.
# Installed with dpkg -i, it holds its machine-readable copyright file; quillo-run is on the
# PATH and assembles an example and a fixture in a folder of their own, and every installed
# example where it is installed, without a warning and without writing beside the programs;
# quillo-test runs the example's tests (its emulator, z80ex, is linked in); man shows each
# page without a warning. Removed with dpkg -r, it leaves none of its files behind. The
# package is removed at the end whatever happened.
#
# Usage: deb_test.sh BUILD SOURCE_TREE VERSION PAGES...
# Runs as root only (as CI does); otherwise it ends with status 77, which ctest shows as skipped.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/packaging_common.sh"
build=$1 tree=$2 version=$3
shift 3
pages=("$@")

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package with dpkg needs root (CI runs the tests as root)"
    exit 77
fi
if dpkg-query -W -f='${Status}' quillo 2>/dev/null | grep -q "ok installed"; then
    echo "SKIP: a package quillo is installed on this machine already; remove it (dpkg -r quillo) to run this test"
    exit 77
fi

work=$(mktemp -d /tmp/quillo-deb.XXXXXX)
installed=
cleanup() {
    if [ -n "$installed" ]; then dpkg -r quillo >/dev/null 2>&1; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack -G DEB"
    finish deb
fi
packages=("$work"/package/quillo_"$version"_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    fail "cpack wrote no quillo_${version}_ARCH.deb: $(ls "$work/package")"
    finish deb
fi
deb=${packages[0]}

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = quillo ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | LC_ALL=C sort -u)
for name in $names; do
    case "$name" in
        libc6 | libstdc++6 | libgcc-s1) ;;
        *) fail "Depends names $name: $depends" ;;
    esac
done
for name in libc6 libstdc++6; do
    echo "$names" | grep -qxF "$name" || fail "Depends lacks $name: $depends"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == "quillo maintainers <"*@*.*">" ]] || fail "Maintainer: $maintainer"
description=$(dpkg-deb -f "$deb" Description)
[ -n "$(echo "$description" | head -n 1)" ] || fail "no short description"
[ "$(echo "$description" | wc -l)" -ge 3 ] || fail "no long description: $description"

# Debian's own checks: no error. The warnings are shown, and those kept are explained in the
# change that kept them.
if ! command -v lintian >/dev/null; then
    fail "no lintian: install the Debian package lintian (tools/install-test-deps installs it)"
elif ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    fail "lintian finds errors in the package:"
    cat "$work/lintian.log"
else
    cat "$work/lintian.log"
fi

# Which of the package's folders the system had before, such as /usr/bin.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/contents"
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/contents" >"$work/there-before"

installed=yes
if ! dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1; then
    cat "$work/dpkg-i.log"
    fail "dpkg -i"
    finish deb
fi

# quillo-run from the PATH, in a folder of its own.
[ "$(command -v quillo-run)" = /usr/bin/quillo-run ] || fail "quillo-run on the PATH is '$(command -v quillo-run)'"
[ "$(quillo-run --version)" = "quillo-run $version" ] || fail "quillo-run --version: $(quillo-run --version)"
mkdir -p "$work/project"
cp "$tree"/examples/split/* "$tree/tests/data/e2e/org_entry.asm" "$work/project/"
(cd "$work/project" && quillo-run main.asm >"$work/run.out" 2>&1)
status=$?
if [ $status -ne 0 ] || [ ! -s "$work/project/main.kqt" ] || ! grep -q "no fatal errors" "$work/run.out"; then
    fail "quillo-run main.asm (examples/split) gave status $status:"
    cat "$work/run.out"
fi
(cd "$work/project" && quillo-run org_entry.asm >"$work/run.out" 2>&1)
check_fixture_image "quillo-run org_entry.asm" $? "$work/project/org_entry.kqt" "$tree/tests/data/e2e/org_entry.hex"

# quillo-test from the PATH runs the tests of the installed example.
[ "$(command -v quillo-test)" = /usr/bin/quillo-test ] || fail "quillo-test on the PATH is '$(command -v quillo-test)'"
shown=$(cd "$work/project" && quillo-test /usr/share/doc/quillo/examples/routines.asm 2>&1)
[ "$shown" = "5 passed, 0 failed" ] || fail "quillo-test examples/routines.asm: $shown"

# The copyright file, in the machine-readable form, with the project's licence.
copyright=/usr/share/doc/quillo/copyright
if [ ! -f "$copyright" ]; then
    fail "no $copyright"
else
    head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$copyright is not in the machine-readable form: $(head -n 1 "$copyright")"
    grep -qx 'License: GPL-3+' "$copyright" || fail "$copyright names no GPL-3+"
fi

# Every installed example, where it is installed; then the images and reports go again.
check_installed_examples /usr/share/doc/quillo/examples "$work" quillo-run
dpkg -L quillo >"$work/files"
while read -r path; do
    grep -qxF "$path" "$work/files" && continue
    case "$path" in
        /usr/lib/quillo/*) fail "written beside the programs: $path" ;;
    esac
    rm -f "$path"
done < <(find /usr/lib/quillo /usr/share/doc/quillo/examples)

# Each page, found by name as a person asks for it.
for page in "${pages[@]}"; do
    [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] ||
        fail "man -w $page: '$(man -w "$page" 2>&1)'"
    check_manual_page "$work/$page" "$page"
done

# Removal leaves nothing of the package behind.
dpkg -L quillo >"$work/files"
if ! dpkg -r quillo >"$work/dpkg-r.log" 2>&1; then
    cat "$work/dpkg-r.log"
    fail "dpkg -r quillo"
fi
installed=
if dpkg-query -W -f='${Status}' quillo 2>/dev/null | grep -q "ok installed"; then
    fail "quillo is still installed after dpkg -r"
fi
while read -r path; do
    [ "$path" = /. ] && continue
    if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/there-before"; then
        fail "left behind: $path"
    fi
done <"$work/files"
[ "$(wc -l <"$work/files")" -gt 10 ] || fail "dpkg -L listed only $(wc -l <"$work/files") paths"

finish deb
