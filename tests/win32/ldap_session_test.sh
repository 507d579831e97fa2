#!/usr/bin/env bash
# A client session on an LDAP Kova through the platform's own wldap32.dll: starts
# the private slapd of the Linux tests (tests/ldap: schema, configuration and
# base entries) on a free loopback port, defines the Kova "Dir" with the
# platform's reg, runs ldap_session.vbs through cscript and reads the stored
# files back with ldapsearch. The server is stopped by its process id and every
# folder of the test removed, also when the test fails.
# Usage: ldap_session_test.sh BUILD_DIR
set -uo pipefail
KOVA_WIN32_BUILD=$1
here=$(cd "$(dirname "$0")" && pwd)
fixture=$(cd "$here/../ldap" && pwd)
source "$here/wine_env.sh"

base_dn='dc=kova,dc=test'
root_dn="cn=admin,$base_dn"
root_pw=root-secret
user_dn="cn=writer,$base_dn"
user_pw=writer-secret
kova_dn="CN=Kova,$base_dn"
kova_key='HKCU\Software\Corvanta\Vintrel\Kovas\Dir'
# Neither the tools nor the client library may read the machine's or the
# user's LDAP client configuration.
export LDAPNOINIT=1

# The ldapi socket path must stay below 108 bytes: a short folder under /tmp.
run=$(mktemp -d /tmp/kslapd-XXXXXX)
work=$(mktemp -d "$KOVA_WIN32_BUILD/ldap-session-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null && wait "$pid"; fi
  w reg delete "$kova_key" /f >/dev/null 2>&1
  rm -rf "$run"
  [ "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

ldapi="ldapi://${run//\//%2F}%2Fldapi"
fill() {
  sed -e "s|@SCHEMA@|$fixture/kova.schema|g" -e "s|@RUN_DIR@|$run|g" \
      -e "s|@BASE_DN@|$base_dn|g" -e "s|@ROOT_DN@|$root_dn|g" \
      -e "s|@ROOT_PASSWORD@|$root_pw|g" -e "s|@USER_DN@|$user_dn|g" \
      -e "s|@USER_PASSWORD@|$user_pw|g" -e "s|@EXTRA_[A-Z]*@||g" "$1"
}
tool() { "$1" -H "$ldapi" -x -D "$root_dn" -w "$root_pw" "${@:2}"; }

# A taken port makes slapd exit 1: then another is tried.
start_slapd() {
  local attempt tries
  mkdir -p "$run/db"
  fill "$fixture/slapd.conf.in" >"$run/slapd.conf"
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    /usr/sbin/slapd -d none -h "ldap://127.0.0.1:$port/ $ldapi" -f "$run/slapd.conf" \
      >>"$run/slapd.log" 2>&1 &
    pid=$!
    for tries in $(seq 1000); do
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        local rc=$?
        pid=
        [ "$rc" -eq 1 ] && continue 2
        cat "$run/slapd.log"
        return 1
      fi
      ldapsearch -H "$ldapi" -x -s base -b '' 1.1 >/dev/null 2>&1 && return 0
      sleep 0.01
    done
    echo "slapd did not answer"
    return 1
  done
  return 1
}
if start_slapd; then echo "ok: slapd started"; else echo "FAILED: slapd started"; exit 1; fi

b64() { printf '%b' "$1" | base64 -w0; }
add() { tool ldapadd >/dev/null; }
check "entries added" add <<EOF
$(fill "$fixture/base.ldif.in")

dn: $kova_dn
objectClass: corvantaFolder
cn: Kova

dn: CN=Sessions,$kova_dn
objectClass: corvantaFolder
cn: Sessions

dn: CN=a.lms,CN=Sessions,$kova_dn
objectClass: corvantaFileBinary
cn: a.lms
corvantaFileContentsBinary:: $(b64 '[Session]\r\nHost=old\r\n')
EOF

w reg delete 'HKCU\Software\Corvanta\Vintrel\Kovas' /f >/dev/null 2>&1
w reg add "$kova_key" /v Path1 /d "$kova_dn" /f >/dev/null
w reg add "$kova_key" /v Type1 /t REG_DWORD /d 1 /f >/dev/null
w reg add "$kova_key" /v Host1 /d 127.0.0.1 /f >/dev/null
w reg add "$kova_key" /v Port1 /t REG_DWORD /d "$port" /f >/dev/null
w reg add "$kova_key" /v Username1 /d "$user_dn" /f >/dev/null
w reg add "$kova_key" /v Password1 /d "$user_pw" /f >/dev/null
check "register" w regsvr32 /s "$(win_path "$BIN/KovaIntr.dll")"

export KOVA_MESSAGEBOX_LOG=$(win_path "$work/boxes.log")
w cscript //nologo "$(win_path "$here/ldap_session.vbs")" >"$work/out.txt" 2>"$work/err.txt"
check "cscript exit code" [ $? -eq 0 ]
tr -d '\r' <"$work/out.txt" >"$work/out.lf"
check "output as expected" diff -u "$here/ldap_session.vbs.expected" "$work/out.lf"
check "nothing on standard error" diff -u /dev/null "$work/err.txt"
check "no message box" [ ! -e "$work/boxes.log" ]

# The stored contents, byte for byte: ldapsearch writes every value to a file.
stored() {  # stored DN: the entry's single contents value
  local dir="$work/values-$RANDOM" out
  mkdir -p "$dir"
  out=$(tool ldapsearch -LLL -o ldif-wrap=no -tt -T "$dir" -b "$1" -s base \
    corvantaFileContentsBinary) || return 1
  local urls
  urls=$(sed -n 's|^corvantaFileContentsBinary:< file://||p' <<<"$out")
  [ "$(wc -l <<<"$urls")" -eq 1 ] && [ -n "$urls" ] || { echo "  values: $out"; return 1; }
  cat "$urls"
}
stored_is() {
  printf '%b' "$2" >"$work/want"
  stored "$1" >"$work/got" && cmp "$work/want" "$work/got"
}
check "flushed and written back at the end of the session" \
  stored_is "CN=a.lms,CN=Sessions,$kova_dn" "[Session]\r\nHost=' mainframe '\r\nPort=2323\r\n"
check "a new file stored with its folders" \
  stored_is "CN=new.lms,CN=Q4,CN=Projects,$kova_dn" "[S]\r\nK=v\r\n"
finish
