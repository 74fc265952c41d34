#!/usr/bin/env bash
# The Windows edition at 144 dpi (150 %) under Wine: the program, which declares itself per-monitor
# DPI aware, lays itself out at one and a half times its 96-dpi design (a 690x674 window, its
# controls and fonts to scale, sharp rather than stretched); then at 96 dpi, exactly the design's
# 460x449. A screenshot of each, to look at.
#   tests/e2e/windows_dpi.sh <64-bit build folder>
source "$(dirname "$0")/windows_common.bash" "$1"

t0=$(now_ms)
start_x
start_wine
echo "set-up: $(($(now_ms) - t0)) ms"

copy_in_program $'[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n'

# at_dpi <dpi> <width> <height>: the display's DPI as Wine's settings give it (read at the start
# of the prefix's processes), the program started, its window's size.
at_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1 ||
    fail "could not set the DPI to $1"
  wineserver -k
  wineserver -w
  wineserver -p
  start_program "$program" "program-$1"
  await_window
  sleep 1
  local w h
  read -r _ _ w h < <(geometry "$win")
  screenshot "window-$1dpi" "$win"
  [ "$w" = "$2" ] && [ "$h" = "$3" ] || fail "at $1 dpi the window is ${w}x${h}, not $2x$3"
  echo "$1 dpi: ${w}x${h}"
  click_in "$win" $((442 * $1 / 96)) $((18 * $1 / 96))  # "X", at its scaled place
  wait_until 20 ended "$program_pid" || fail "X at its scaled place did not end the program at $1 dpi"
  wait "$program_pid" || true
}

at_dpi 144 690 674
at_dpi 96 460 449
echo "ok ($(($(now_ms) - t0)) ms)"
