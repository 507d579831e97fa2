#!/usr/bin/env bash
# The bash completions of kovareg and kovactl, called as bash calls them, in a
# throwaway registry with the component registered and one Kova defined.
# Usage: completion_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PATH=$1/bin:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KOVA_REGISTRY_DIR=$work/registry TMPDIR=$work HOME=$work
mkdir -p "$KOVA_REGISTRY_DIR" "$work/work"
kovareg add 'HKCU\Software\Corvanta\Vintrel\Kovas\Work' /v Path1 /d "$work/work" >/dev/null
kovareg add 'HKCU\Software\Corvanta\Vintrel\Kovas\Other' /v Path1 /d "$work/work" >/dev/null
kovactl register >/dev/null
source "$here/kovareg.bash"
source "$here/kovactl.bash"

failures=0
expect() {  # expect "a|b|" FUNCTION WORD...
  local want=$1 function=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function" || true
  local got
  got=$(printf '%s|' "${COMPREPLY[@]}")
  [[ ${#COMPREPLY[@]} -eq 0 ]] && got=""
  if [[ $got != "$want" ]]; then
    echo "FAIL: ${COMP_WORDS[*]}: want '$want', got '$got'"
    failures=$((failures + 1))
  fi
}

expect "query|" _kovareg kovareg qu
expect "check|" _kovareg kovareg ch
expect "HKCU\\|HKCR\\|" _kovareg kovareg query 'HKC'
expect 'HKCU\Software\|' _kovareg kovareg query '"HKCU\So'
expect 'HKCU\Software\Corvanta\Vintrel\Kovas\Other\|HKCU\Software\Corvanta\Vintrel\Kovas\Work\|' \
  _kovareg kovareg delete 'HKCU\Software\Corvanta\Vintrel\Kovas\'
expect 'HKEY_CURRENT_USER\Software\Corvanta\Vintrel\Kovas\Work\|' \
  _kovareg kovareg query 'HKEY_CURRENT_USER\Software\Corvanta\Vintrel\Kovas\W'
expect "REG_DWORD|" _kovareg kovareg add 'HKCU\x' /t REG_DW
expect "/va|" _kovareg kovareg delete 'HKCU\x' /va

expect "help|" _kovactl kovactl hel
expect "--fail-on-false|" _kovactl kovactl --fail
expect "KovaLoadFile|" _kovactl kovactl help KovaLo
expect "KovaFileExists|KovaFlushFile|KovaFindInit|KovaFindNext|" _kovactl kovactl -e KovaF
expect "<Work>/|" _kovactl kovactl ls '<W'
expect "<Other>/|<Work>/|" _kovactl kovactl get '"<'
expect "list|" _kovactl kovactl unsaved l

if ((failures > 0)); then exit 1; fi
echo "completion: all passed"
