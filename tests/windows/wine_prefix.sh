#!/usr/bin/env bash
# The one wine prefix of a test run, shared by every wine test: ctest makes it before the
# first of them (fixture wine_prefix) and removes it after the last.
#
# Usage: wine_prefix.sh setup ROOT     a fresh 64-bit prefix in ROOT/prefix, HOME ROOT/home
#        wine_prefix.sh cleanup ROOT   stops its wineserver and removes ROOT
set -uo pipefail
. "$(dirname "$0")/wine_env.sh"

action=${1:-}
root=${2:-}
if [ -z "$root" ] || { [ "$action" != setup ] && [ "$action" != cleanup ]; }; then
    echo "usage: wine_prefix.sh setup|cleanup ROOT"
    exit 2
fi
quillo_wine_use_prefix "$root"

stop_wineserver() {
    if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then
        timeout 30 wineserver -k >/dev/null 2>&1
    fi
    return 0
}

if [ "$action" = cleanup ]; then
    stop_wineserver
    rm -rf "$root"
    exit 0
fi

started=$SECONDS
quillo_wine_require_packages || exit 1
# What an interrupted run left behind is not reused.
stop_wineserver
rm -rf "$root"
mkdir -p "$HOME"

# Wine's null display driver, set before the first wine process reads the registry: the
# desktop process then starts with it, so no restart of the prefix is needed.
mkdir -p "$WINEPREFIX"
cat > "$WINEPREFIX/user.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Wine\\Drivers]
"Graphics"="null"
REG
# A wineserver that stays until cleanup, with wine's own services started once by wineboot:
# otherwise every test, and every pause of more than 3 s, pays a start of about 2.5 s.
# Their output goes nowhere, so that ctest does not wait for them at the end of this test.
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wineboot -i </dev/null >/dev/null 2>&1 || { echo "FAIL: wineboot -i"; exit 1; }
if [ "$(readlink "$WINEPREFIX/dosdevices/z:")" != / ]; then
    echo "FAIL: drive Z: of the new prefix is not the Unix root folder"
    exit 1
fi
profile=$WINEPREFIX/drive_c/users/$USER
for folder in Desktop Documents Downloads Music Pictures Videos Templates; do
    if [ -L "$profile/$folder" ]; then rm "$profile/$folder" && mkdir "$profile/$folder"; fi
done
echo "wine prefix made in $((SECONDS - started)) s: $WINEPREFIX"
