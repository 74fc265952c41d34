# A start whose schedule is overdue (every three hours, no archive at all) gets one catch-up run a
# minute or two after the start (CU=1: one minute), with nothing clicked. The window, minimized by
# the user through the window manager before the run, stays minimized through the run's start and
# end; brought back, it is the window as it was.
source "$(dirname "$0")/common.bash" "$1"
needed_tools="isql-fb openbox xprop"

start_x
# A window manager, so that the window can be minimized as a user does (openbox iconifies on the
# ICCCM request xdotool sends, and marks the window Iconic in WM_STATE).
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_until 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start: $(cat "$work/openbox.log")"
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
demo_install
sed -i -e 's/^BR=.*/BR=4\r/' "$app/s.ini"
printf 'TR=0\r\nCU=1\r\n' >>"$app/s.ini"
backups="$root/c/VORUN_BACKUP"
archives() { ls "$backups" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }

start_program
await_window
started=$(clock_ms)
xdotool windowminimize "$win"
wait_until 10 iconic "$win" || fail "the window did not minimize"
sleep 20
archives && fail "a run at once at the start"
wait_until 150 archives >/dev/null || fail "no catch-up run: $(ls -la "$backups" 2>&1)"
echo "catch-up archive $(($(clock_ms) - started)) ms after the window showed"
titled "압축실패" && fail "a 압축실패 box"
[ "$(archives | wc -l)" -eq 1 ] || fail "more than one run: $(ls "$backups")"
sleep 2  # the run's end drawn
iconic "$win" || { screenshot minimized-after-run; fail "the run brought the minimized window back"; }

xdotool windowactivate "$win"
wait_until 10 mapped "$win" || fail "the window did not come back"
iconic "$win" && fail "the window stays minimized after it was brought back"
stop_program_with_x "$win"
echo "ok"
