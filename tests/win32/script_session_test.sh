#!/usr/bin/env bash
# A client session in the platform's own script host: registers the component,
# defines the file-system Kova "Work" with the platform's reg, runs session.vbs
# or session.js through cscript and compares the whole output (and, for
# VBScript, the bytes of the profile file it wrote) with what is expected.
# Usage: script_session_test.sh BUILD_DIR vbs|js
set -uo pipefail
KOVA_WIN32_BUILD=$1
kind=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

work=$(mktemp -d "$KOVA_WIN32_BUILD/session-XXXXXX")
trap '[ "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/kova/Sessions" "$work/user"
kova_dir=$(win_path "$work/kova")
kova_key='HKCU\Software\Corvanta\Vintrel\Kovas\Work'
w reg delete 'HKCU\Software\Corvanta\Vintrel\Kovas' /f >/dev/null 2>&1
w reg add "$kova_key" /v Path1 /d "$kova_dir" /f >/dev/null
w reg add "$kova_key" /v Type1 /t REG_DWORD /d 0 /f >/dev/null
w reg add "$kova_key" /v DisplayName.eng /d "Work Files" /f >/dev/null
w reg add "$kova_key" /v DefaultKova /t REG_DWORD /d 1 /f >/dev/null
check "register" w regsvr32 /s "$(win_path "$BIN/KovaIntr.dll")"

# The session asks the support library for the user directory; it is found on
# the search path, as an installed suite's is.
export WINEPATH=$(win_path "$BIN") KOVA_USERDIR=$(win_path "$work/user")
export KOVA_MESSAGEBOX_LOG=$(win_path "$work/boxes.log")
w cscript //nologo "$(win_path "$here/session.$kind")" "$kova_dir" >"$work/out.txt" 2>"$work/err.txt"
check "cscript exit code" [ $? -eq 0 ]
tr -d '\r' <"$work/out.txt" >"$work/out.lf"
check "output as expected" diff -u "$here/session.$kind.expected" "$work/out.lf"
check "nothing on standard error" diff -u /dev/null "$work/err.txt"
check "no message box" [ ! -e "$work/boxes.log" ]
gone() { [ ! -e "$work/kova/Sessions/$1" ] && [ ! -e "$work/kova/Sessions/$2" ]; }
if [ "$kind" = vbs ]; then
    printf "[Session]\r\nHost=' mainframe '\r\nPort=2323\r\n" >"$work/want.lms"
  check "bytes on disk" cmp "$work/want.lms" "$work/kova/Sessions/a.lms"
  check "renamed and deleted" gone b.lms c.lms
else
  check "renamed and deleted" gone j.lms k.lms
fi
w reg delete 'HKCU\Software\Corvanta\Vintrel\Kovas' /f >/dev/null 2>&1
finish
