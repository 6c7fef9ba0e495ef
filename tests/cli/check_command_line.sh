#!/usr/bin/env bash
# The program's answers that need no window: no display, --list-devices.
#   check_command_line.sh TARVIX
set -euo pipefail
tarvix="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$scratch")

# No display: one line naming both variables, status 1, nothing from Qt.
status=0
"${quiet[@]}" "$tarvix" --simulate > "$scratch/out" 2> "$scratch/err" || status=$?
[ "$status" = 1 ] || fail "no display: status $status"
[ "$(wc -l < "$scratch/err")" = 1 ] || fail "no display: $(cat "$scratch/err")"
grep -q "DISPLAY" "$scratch/err" && grep -q "WAYLAND_DISPLAY" "$scratch/err" ||
  fail "no display: $(cat "$scratch/err")"

# A display that cannot be reached: status 1 and only the line naming it, no
# abort and none of Qt's own warnings.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97531 XDG_CONFIG_HOME="$scratch" \
  "$tarvix" --simulate > /dev/null 2> "$scratch/err" || status=$?
[ "$status" = 1 ] || fail "unreachable display: status $status"
[ "$(cat "$scratch/err")" = "tarvix: cannot open the display (DISPLAY=:97531, WAYLAND_DISPLAY=)" ] ||
  fail "unreachable display: $(cat "$scratch/err")"

# Qt's own options are Qt's: with no display, -platform offscreen needs none.
# (Under ThreadSanitizer the started window's own Qt threads, inside the
# uninstrumented Qt libraries, cannot be followed; this run checks options.)
"${quiet[@]}" TSAN_OPTIONS="${TSAN_OPTIONS:-} report_bugs=0" \
  timeout 3 "$tarvix" -platform offscreen -style Fusion --simulate \
  > /dev/null 2> "$scratch/err" || status=$?
[ "$status" = 124 ] || fail "-platform offscreen: status $status: $(cat "$scratch/err")"

# --list-devices needs no display; the simulator lists itself.
"${quiet[@]}" "$tarvix" --list-devices --simulate > "$scratch/out" ||
  fail "--list-devices --simulate failed"
[ "$(cat "$scratch/out")" = '0403:6001  bus 000 device 000  "USB <-> Serial"  serial SIMULATED  can be opened' ] ||
  fail "--list-devices --simulate: $(cat "$scratch/out")"
# Real hardware: whatever is attached, one line each, or the line saying none.
"${quiet[@]}" "$tarvix" --list-devices > "$scratch/out" || fail "--list-devices failed"
grep -q -E '^(No FTDI devices found\.|0403:[0-9a-f]{4}  bus [0-9]{3} device [0-9]{3}  .*)$' \
  "$scratch/out" || fail "--list-devices: $(cat "$scratch/out")"
echo "command line without a window: ok"
