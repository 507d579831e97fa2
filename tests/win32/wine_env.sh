# Sourced by the Windows tests: the Windows-compatible layer, headless, in the
# build's own 32-bit prefix. BIN is the folder of the Windows build's DLLs.
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$KOVA_WIN32_BUILD/wineprefix}
unset DISPLAY
BIN=$KOVA_WIN32_BUILD/bin

# Every call is bounded: a dialog or a hang must not stall the run.
w() { timeout 120 wine "$@"; }
# Registry queries print CRLF lines.
reg_query() { w reg query "$@" 2>/dev/null | tr -d '\r'; }
win_path() { winepath -w "$1" 2>/dev/null; }

fails=0
check() {  # check LABEL COMMAND...: runs the command, reports the result
  local label=$1
  shift
  if "$@"; then
    echo "ok: $label"
  else
    echo "FAILED: $label"
    fails=$((fails + 1))
  fi
}
finish() {
  echo "$fails failed"
  [ "$fails" -eq 0 ]
}
