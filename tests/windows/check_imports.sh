#!/usr/bin/env bash
# Every program of both Windows builds imports only DLLs that come with Windows: one that
# imported a mingw runtime DLL (libstdc++-6, libgcc_s_*, libwinpthread-1) would not start
# unless that DLL were shipped beside it. Also checks that each build holds programs of its
# own architecture.
#
# Usage: check_imports.sh WINDOWS_X86_64_BUILD WINDOWS_I686_BUILD
set -uo pipefail

system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll \
oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll "
products=(bin/quillo.exe bin/quillo-run.exe bin/quillo-lsp.exe uninstall/uninstall.exe)
# The x86-64 build also has the drivers of the wine tests.
test_drivers=(launcher/element0_driver.exe uninstall/uninstall_wine_driver.exe)
objdump=x86_64-w64-mingw32-objdump

missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null && command -v $objdump >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v i686-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-i686)
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: the Windows builds need the Debian packages: ${missing[*]} (tools/install-test-deps installs them)"
    exit 1
fi

failures=0
checked=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# check_build ARCHITECTURE FORMAT FOLDER PROGRAM...
check_build() {
    local architecture=$1 format=$2 build=$3 program dll
    shift 3
    if [ -z "$build" ] || [ ! -d "$build" ]; then
        fail "no $architecture Windows build in '$build': configure again and build (cmake -S . -B build && cmake --build build)"
        return
    fi
    for program in "$@"; do
        if [ ! -f "$build/$program" ]; then
            fail "$architecture: $program was not built"
            continue
        fi
        $objdump -f "$build/$program" | grep -q "file format $format" ||
            fail "$architecture: $program is not a $format program"
        local imports
        imports=$($objdump -p "$build/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
        [ -n "$imports" ] || fail "$architecture: $program: no import table found"
        for dll in $imports; do
            [[ $system_dlls == *" ${dll,,} "* ]] ||
                fail "$architecture: $program imports $dll, which is not part of Windows (link it statically)"
        done
        checked=$((checked + 1))
    done
}

check_build x86_64 pei-x86-64 "${1:-}" "${products[@]}" "${test_drivers[@]}"
check_build i686 pei-i386 "${2:-}" "${products[@]}"

echo "imports of $checked Windows programs checked, $failures failures"
[ "$failures" -eq 0 ]
