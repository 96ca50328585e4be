#!/usr/bin/env bash
# The build's manifest check passes the x86-64 wizard and refuses the same program once
# its manifest claims "x86".
# Usage: manifest_check_test.sh CHECK_SCRIPT PROGRAM WORK_FOLDER
set -euo pipefail
check=$1 program=$2 work=$3
objdump=x86_64-w64-mingw32-objdump
mkdir -p "$work"

cmake -DOBJDUMP=$objdump -DPROGRAM="$program" -P "$check" || { echo "FAIL: the built wizard was refused"; exit 1; }

# Same length, so the resource section keeps its layout.
LC_ALL=C sed 's/processorArchitecture="amd64"/processorArchitecture="x86"  /' "$program" > "$work/x86-claim.exe"
if output=$(cmake -DOBJDUMP=$objdump -DPROGRAM="$work/x86-claim.exe" -P "$check" 2>&1); then
    echo "FAIL: a 64-bit program whose manifest says x86 passed the check"
    exit 1
fi
# cmake wraps the message where the paths in it make the lines long: read it as one line.
grep -q 'says processorArchitecture="x86", the program is amd64' <<<"$(tr '\n' ' ' <<<"$output" | tr -s ' ')" || {
    echo "FAIL: unexpected message: $output"
    exit 1
}
echo "manifest check: accepts amd64, refuses x86 in a 64-bit program"
