#!/usr/bin/env bash
# How long the window's thread takes to answer while a backup run of the reference database (about
# 350 MB, the one bench/zip.sh makes) works: a ping every 50 ms, timed, from the press of
# "지금백업" to the end of the run. The Qt window (offscreen) here; the Win32 window under Wine too
# when the 64-bit Windows build is there (build-windows/x86_64, with the test bridge to this
# machine's Firebird), in a throw-away prefix on a private X server. RUNS runs of each; prints each
# run's line (run_seconds, pings, longest_ms, p99_ms, median_ms, ring_steps) and the longest answer
# of all. Goal: the longest answer at most 100 ms.
#
#   bench/responsive.sh          # RUNS=3 BUILD_DIR=build-bench WINDOWS_BUILD=build-windows/x86_64
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
windows_build=${WINDOWS_BUILD:-$root/build-windows/x86_64}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorun-bench
runs=${RUNS:-3}
mkdir -p "$cache"

. "$here/common.sh"
db=$cache/orders.fdb
[ -s "$db" ] || make_database "$db" 1250000 >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/vorun-bench-responsive.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

longest() { sed -n 's/.*longest_ms=\([0-9.]*\).*/\1/p' | sort -g | tail -n1; }

echo "== Qt window, $db ($(stat -c %s "$db") bytes), load: $(cut -d' ' -f1-3 /proc/loadavg)"
bench=$(build_bench "$build" bench_responsive_qt)
for i in $(seq "$runs"); do
  rm -rf "$work/qt"
  QT_QPA_PLATFORM=offscreen "$bench" "$db" "$work/qt" 2>/dev/null | tee -a "$work/qt.txt"
done
echo "Qt: longest answer $(longest <"$work/qt.txt") ms"

exe=$windows_build/bench/bench_responsive_win.exe
if ! command -v wine >/dev/null || [ ! -d "$windows_build" ]; then
  echo "(no Wine or no Windows build at $windows_build: the Win32 window is left out)"
  exit 0
fi
cmake --build "$windows_build" --target bench_responsive_win >/dev/null
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" WINEDEBUG=-all WINEPREFIX=$work/prefix
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d" WINEDLLPATH=$windows_build/tests/winbridge
wineboot -i </dev/null >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/vorun" "$WINEPREFIX/drive_c/benchapp"
cp "$db" "$WINEPREFIX/drive_c/vorun/vorundb.fdb"
cp "$windows_build/tests/winbridge/fbclient.dll" "$WINEPREFIX/drive_c/vorun/fbclient.dll"
echo "== Win32 window under Wine, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  rm -rf "$WINEPREFIX/drive_c/VORUN_BACKUP"
  wine "$exe" 'C:\benchapp' </dev/null 2>/dev/null | tr -d '\r' | tee -a "$work/win.txt"
done
echo "Win32: longest answer $(longest <"$work/win.txt") ms"
