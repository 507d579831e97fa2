#!/usr/bin/env bash
# Registration with the platform's regsvr32, checked with its reg: idempotent
# both ways, everything of ours gone after /u, the platform's exit codes.
set -uo pipefail
KOVA_WIN32_BUILD=$1
source "$(dirname "$0")/wine_env.sh"
dll=$(win_path "$BIN/KovaIntr.dll")
clsid='{97CA7B07-A9F0-41FE-81E4-7A6A03DCB9BA}'
libid='{B0B2DECF-45B2-47C5-B7E6-A7AAFA0B9BF7}'
iid='{291024E8-A332-411E-A3CD-AF1D2A55B500}'
appid='{AC7E453E-34F1-4CF4-9C47-865F48598B13}'
ours=("HKCR\\CLSID\\$clsid" "HKCR\\TypeLib\\$libid" "HKCR\\Interface\\$iid"
      "HKCR\\AppID\\$appid" 'HKCR\AppID\KovaIntr.DLL' 'HKCR\KovaIntr.KovaIntrApi'
      'HKCR\KovaIntr.KovaIntrApi.1')

value() {  # value KEY [NAME]: the value's data, or the default value's
  local out
  if [ $# -eq 2 ]; then out=$(reg_query "$1" /v "$2"); else out=$(reg_query "$1" /ve); fi
  sed -n 's/^ *[^ ].*REG_SZ *//p' <<<"$out" | head -1
}
equals() { [ "$1" = "$2" ] || { echo "  got [$1], want [$2]"; return 1; }; }
none_left() {
  local key
  for key in "${ours[@]}"; do
    if w reg query "$key" >/dev/null 2>&1; then echo "  left: $key"; return 1; fi
  done
}
rc_is() { local want=$1; shift; w "$@" >/dev/null 2>&1; equals "$?" "$want"; }

check "register" rc_is 0 regsvr32 /s "$dll"
check "register again" rc_is 0 regsvr32 /s "$dll"
check "class" equals "$(value "HKCR\\CLSID\\$clsid")" "KovaIntrApi Class"
check "server path" equals "$(value "HKCR\\CLSID\\$clsid\\InprocServer32")" "$dll"
check "threading model" equals "$(value "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel)" Apartment
check "class AppID" equals "$(value "HKCR\\CLSID\\$clsid" AppID)" "$appid"
check "ProgID" equals "$(value "HKCR\\CLSID\\$clsid\\ProgID")" KovaIntr.KovaIntrApi.1
check "version-independent ProgID" \
  equals "$(value "HKCR\\CLSID\\$clsid\\VersionIndependentProgID")" KovaIntr.KovaIntrApi
check "Programmable" w reg query "HKCR\\CLSID\\$clsid\\Programmable"
check "class TypeLib" equals "$(value "HKCR\\CLSID\\$clsid\\TypeLib")" "$libid"
check "ProgID CLSID" equals "$(value 'HKCR\KovaIntr.KovaIntrApi.1\CLSID')" "$clsid"
check "CurVer" equals "$(value 'HKCR\KovaIntr.KovaIntrApi\CurVer')" KovaIntr.KovaIntrApi.1
check "AppID" equals "$(value "HKCR\\AppID\\$appid")" KovaIntr
check "AppID by file" equals "$(value 'HKCR\AppID\KovaIntr.DLL' AppID)" "$appid"
check "type library" equals "$(value "HKCR\\TypeLib\\$libid\\1.0")" "KovaIntr 1.0 Type Library"
check "type library file" equals "$(value "HKCR\\TypeLib\\$libid\\1.0\\0\\win32")" "$dll"
check "interface" equals "$(value "HKCR\\Interface\\$iid")" IKovaIntrApi

check "unregister" rc_is 0 regsvr32 /u /s "$dll"
check "nothing of ours left" none_left
check "CLSID and AppID roots kept" w reg query 'HKCR\AppID'
check "unregister again" rc_is 0 regsvr32 /u /s "$dll"
check "a missing file: 3" rc_is 3 regsvr32 /s 'C:\nowhere\KovaIntr.dll'
check "register after removal" rc_is 0 regsvr32 /s "$dll"
finish
