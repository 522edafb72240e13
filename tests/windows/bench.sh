#!/usr/bin/env bash
# The Windows build's bench under Wine: a download of 5000 records from the
# simulated logger of a Linux build, paced at 115200 baud and plugged into
# the Wine prefix as COM7, through dorv-bench-download.exe (the utility's
# forms and its Win32 serial layer). Prints the bench's line
#   download: records=N wire_s=W download_s=D ratio=R cpu_s=C
# A figure, not a test: it fails only when the download cannot run.
# usage: tests/windows/bench.sh LINUX_BIN_DIR WINDOWS_BIN_DIR
set -uo pipefail
linux=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
for p in "$linux/dorv-logger-sim" "$win/dorv-bench-download.exe"; do
  [ -x "$p" ] || {
    echo "bench: missing $p" >&2
    exit 1
  }
done
export WINEPREFIX=${WINEPREFIX:-$(dirname "$win")/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/dorv-wine-bench.XXXXXX")
chmod 700 "$work"
logger=""
cleanup() {
  [ -n "$logger" ] && kill "$logger" 2>/dev/null
  wait 2>/dev/null
  "$root/scripts/wine-plug" --unplug 7
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One Wine server for the run: the serial-port map lives as long as it.
"$root/scripts/wine-run" reg query 'HKLM\HARDWARE' >/dev/null 2>&1
wineserver -p >/dev/null 2>&1

DORV_RUNTIME_DIR=$work "$linux/dorv-logger-sim" --com 7 --records 5000 --pace-baud 115200 \
  >"$work/logger.out" 2>"$work/logger.err" &
logger=$!
for _ in $(seq 100); do
  grep -qs '^COM7 ' "$work/logger.out" && break
  sleep 0.1
done
device=$(sed -n 's/^COM7 //p' "$work/logger.out" | head -n 1)
[ -n "$device" ] || {
  echo "bench: the simulated logger did not start: $(cat "$work/logger.err")" >&2
  exit 1
}
"$root/scripts/wine-plug" 7 "$device"

(cd "$work" && "$root/scripts/wine-run" "$win/dorv-bench-download.exe" >"$work/out" 2>"$work/err")
code=$?
grep '^download: ' "$work/out" || {
  echo "bench: the download under Wine failed ($code): $(cat "$work/err")" >&2
  exit 1
}
exit $code
