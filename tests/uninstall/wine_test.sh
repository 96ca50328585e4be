#!/usr/bin/env bash
# End-to-end test of the uninstall wizard under wine: the product installed into the test
# run's wine prefix (files, shortcuts, registry keys), the x86-64 wizard started from the
# installation folder and operated by wine_driver.exe through user32, and what was removed
# and what stayed checked from outside, for each way through the dialog. At the end the
# product is taken out of the prefix again, which the other wine tests share.
#
# Usage: wine_test.sh WINDOWS_X86_64_BUILD_FOLDER WINE_ROOT
# ctest runs it as uninstall_wine, in the prefix of the fixture wine_prefix
# (tests/windows/wine_prefix.sh): a temporary HOME and wine's null display driver, so it
# needs no X server.
set -uo pipefail

# The whole run is bounded; the EXIT trap below stops a wizard that was left running.
if [ -z "${UNINSTALL_WINE_TEST_TIMED:-}" ]; then
    export UNINSTALL_WINE_TEST_TIMED=1
    exec timeout 300 "$0" "$@"
fi

started=$SECONDS
. "$(dirname "$0")/../windows/wine_env.sh"
build=${1:-}
root=${2:-}
wizard=$build/uninstall/uninstall.exe
driver=$build/uninstall/uninstall_wine_driver.exe

quillo_wine_require_packages || exit 1
if [ -z "$build" ] || [ ! -f "$wizard" ] || [ ! -f "$driver" ]; then
    echo "FAIL: no x86-64 Windows build in '$build': configure again and build (cmake -S . -B build && cmake --build build)"
    exit 1
fi
if [ -z "$root" ] || [ ! -d "$root/prefix" ]; then
    echo "FAIL: no wine prefix in '$root': run the test through ctest (fixture wine_prefix)"
    exit 1
fi
quillo_wine_use_prefix "$root"

failures=0
fail() {
    echo "FAIL [$scenario] $*"
    failures=$((failures + 1))
}

drive=$WINEPREFIX/drive_c
profile=$drive/users/$USER

install=$drive/Program\ Files/JW
common_desktop=$drive/users/Public/Desktop
common_programs=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs
user_desktop=$profile/Desktop
user_programs=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
decoy=$drive/Decoy
program_files=(JW.exe uninstall.exe Tapeforge.exe Belgrove.exe Lantry.bmp Lantry.txt Quillo.exe Quillo.ini
               kqt.ico mrb.ico jw.ico)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'
user_keys=('HKCU\Software\Korvane' 'HKCU\Software\Telmaris' 'HKCU\Software\JW')
caption='Korvane uninstall Wizard'

wizard_pid=
passed=
work=$(mktemp -d /tmp/uninstall-wine.XXXXXX)
# Takes the product out of the shared prefix again. After a failure a wizard may still be
# running: everything in the prefix is stopped first.
cleanup() {
    [ -n "$passed" ] || timeout 30 wineserver -k >/dev/null 2>&1
    rm -rf "$install" "$common_programs/Korvane" "$user_programs/Korvane" "$decoy" \
           "$common_desktop/Halvo.lnk" "$user_desktop/Halvo.lnk"
    cat > "$work/remove.reg" <<'REG'
Windows Registry Editor Version 5.00

[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane]
[-HKEY_CURRENT_USER\Software\Korvane]
[-HKEY_CURRENT_USER\Software\Telmaris]
[-HKEY_CURRENT_USER\Software\JW]
[-HKEY_CURRENT_USER\Software\Pellucid]
REG
    local removed=0
    timeout 60 wine regedit /S "$(quillo_wine_path "$work/remove.reg")" || removed=$?
    rm -rf "$work"
    [ "$removed" -eq 0 ] || { echo "FAIL: regedit could not remove the product's keys"; exit 1; }
}
trap cleanup EXIT
trap 'exit 124' TERM INT

# Runs driver steps; when one fails, the wizard is ended rather than left to its time limit.
drive_wizard() {
    local status=0
    timeout 60 wine "$driver" "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        fail "driver steps (exit status $status): $*"
        [ -n "$wizard_pid" ] && kill "$wizard_pid" 2>/dev/null
    fi
}

# The product as its installer leaves it. images_content: "empty" or "full".
install_product() {
    local images_content=$1
    rm -rf "$install" "$common_programs/Korvane" "$user_programs/Korvane" "$decoy"
    mkdir -p "$install/images" "$common_desktop" "$common_programs/Korvane" "$user_desktop" \
             "$user_programs/Korvane" "$decoy/JW"
    for file in "${program_files[@]}"; do echo "$file" > "$install/$file"; done
    cp "$wizard" "$install/uninstall.exe"
    echo "not ours" > "$install/Notes.txt"
    [ "$images_content" = full ] && echo "picture" > "$install/images/splash.bmp"
    for folder in "$common_desktop" "$common_programs/Korvane" "$user_desktop" "$user_programs/Korvane"; do
        echo "shortcut" > "$folder/Halvo.lnk"
    done
    echo "decoy" > "$decoy/JW/Quillo.exe"
    # UninstallString names the decoy: were it the installation root, the decoy would go.
    drive_wizard "setkey:$uninstall_key" "setvalue:$uninstall_key|UninstallString|C:\\Decoy" \
        "setkey:${user_keys[0]}" "setvalue:${user_keys[0]}|Path|C:\\Program Files\\JW" \
        "setkey:${user_keys[1]}" "setkey:${user_keys[2]}" 'setkey:HKCU\Software\Pellucid\Recent'
}

start_wizard() {
    timeout 60 wine 'C:\Program Files\JW\uninstall.exe' &
    wizard_pid=$!
}

expect_exit_code() {
    wait "$wizard_pid"
    local code=$?
    wizard_pid=
    [ "$code" -eq 0 ] || fail "exit code $code, expected 0"
}

present() { for path in "$@"; do [ -e "$path" ] || fail "removed: ${path#"$drive"/}"; done; }
absent() { for path in "$@"; do [ ! -e "$path" ] || fail "still there: ${path#"$drive"/}"; done; }

# What the removal routine leaves of the program files: the running wizard cannot delete
# its own file, and the installation folder and files not of the product stay.
check_program_files() {
    present "$install/uninstall.exe" "$install/Notes.txt" "$decoy/JW/Quillo.exe"
    local file
    for file in "${program_files[@]}"; do
        [ "$file" = uninstall.exe ] && continue
        if [ "$1" = removed ]; then absent "$install/$file"; else present "$install/$file"; fi
    done
}

check_images() {
    case $1 in
        removed) absent "$install/images" ;;
        kept) present "$install/images" ;;
        kept-full) present "$install/images/splash.bmp" ;;
    esac
}

# Shortcuts of one profile: desktop folder, programs folder.
check_shortcuts() {
    local desktop=$1 programs=$2 outcome=$3
    if [ "$outcome" = removed ]; then
        absent "$desktop/Halvo.lnk" "$programs/Korvane"
    else
        present "$desktop/Halvo.lnk" "$programs/Korvane/Halvo.lnk"
    fi
}

# The uninstall key and the user keys: "present" or "absent" each. Software\Pellucid has a
# subkey, so it always stays.
check_keys() {
    local machine=$1 user=$2 steps=('haskey:HKCU\Software\Pellucid')
    [ "$machine" = present ] && steps+=("haskey:$uninstall_key") || steps+=("nokey:$uninstall_key")
    local key
    for key in "${user_keys[@]}"; do
        [ "$user" = present ] && steps+=("haskey:$key") || steps+=("nokey:$key")
    done
    drive_wizard "${steps[@]}"
}

finish_with_message() {
    drive_wizard "$@" msgbox:15000 'expectmsg:Process Complete' pushed:405:1 msgok gone:15000
}

scenario="both boxes, Enter"
install_product full
start_wizard
finish_with_message "find:$caption:30000" layout 'version:C:\Program Files\JW\uninstall.exe' \
    expect:424:1 expect:425:1 key:13
expect_exit_code
check_program_files removed
check_images kept-full
check_shortcuts "$common_desktop" "$common_programs" removed
check_shortcuts "$user_desktop" "$user_programs" removed
check_keys absent absent

scenario="all users only"
install_product empty
start_wizard
finish_with_message "find:$caption:30000" click:425 expect:425:0 click:424 expect:424:0 click:424 expect:424:1 \
    click:405
expect_exit_code
check_program_files removed
check_images removed
check_shortcuts "$common_desktop" "$common_programs" removed
check_shortcuts "$user_desktop" "$user_programs" kept
check_keys present absent

scenario="current user only"
install_product empty
start_wizard
finish_with_message "find:$caption:30000" click:424 expect:424:0 expect:425:1 click:405
expect_exit_code
check_program_files removed
check_images removed
check_shortcuts "$common_desktop" "$common_programs" kept
check_shortcuts "$user_desktop" "$user_programs" removed
check_keys present absent

scenario="no box, Escape"
install_product empty
start_wizard
finish_with_message "find:$caption:30000" click:424 click:425 expect:424:0 expect:425:0 key:27 alive:500 \
    expect:424:0 click:405
expect_exit_code
check_program_files kept
check_images kept
check_shortcuts "$common_desktop" "$common_programs" kept
check_shortcuts "$user_desktop" "$user_programs" kept
check_keys present absent

scenario="Cancel"
install_product empty
start_wizard
drive_wizard "find:$caption:30000" click:404 gone:15000
expect_exit_code
check_program_files kept
check_images kept
check_shortcuts "$common_desktop" "$common_programs" kept
check_shortcuts "$user_desktop" "$user_programs" kept
check_keys present present

scenario="close box"
install_product empty
start_wizard
drive_wizard "find:$caption:30000" close gone:15000
expect_exit_code
check_program_files kept
check_images kept
check_shortcuts "$common_desktop" "$common_programs" kept
check_shortcuts "$user_desktop" "$user_programs" kept
check_keys present present

scenario="second Remove while the message shows"
install_product empty
start_wizard
drive_wizard "find:$caption:30000" click:405 msgbox:15000 'expectmsg:Process Complete'
# Put some of the product back while the message shows: a second removal would take it.
echo "again" > "$install/Quillo.exe"
echo "again" > "$user_desktop/Halvo.lnk"
drive_wizard "find:$caption:5000" click:405 sleep:500 msgcount:1 'setkey:HKCU\Software\Korvane' \
    msgbox:1000 msgok gone:15000
expect_exit_code
present "$install/Quillo.exe" "$user_desktop/Halvo.lnk"
absent "$install/JW.exe" "$common_desktop/Halvo.lnk"
drive_wizard 'haskey:HKCU\Software\Korvane' "nokey:$uninstall_key"

echo "uninstall wine test: 7 scenarios, $failures failed checks, $((SECONDS - started)) s"
[ "$failures" -eq 0 ] && passed=1
[ -n "$passed" ]
