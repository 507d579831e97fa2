#!/usr/bin/env bash
# Creates the build's 32-bit prefix anew (the fixture of every Windows test).
set -euo pipefail
KOVA_WIN32_BUILD=$1
source "$(dirname "$0")/wine_env.sh"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
w cmd /c echo prefix ready
wineserver -w
# A crash must never wait for a click.
w reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
