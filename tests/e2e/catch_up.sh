# A start whose schedule is overdue (every three hours, no archive at all) gets one catch-up run a
# minute or two after the start (CU=1: one minute), with nothing clicked.
source "$(dirname "$0")/common.bash" "$1"

start_x
demo_install
sed -i -e 's/^BR=.*/BR=4\r/' "$app/s.ini"
printf 'TR=0\r\nCU=1\r\n' >>"$app/s.ini"
backups="$root/c/VORUN_BACKUP"
archives() { ls "$backups" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }

start_program
await_window
started=$(clock_ms)
sleep 20
archives && fail "a run at once at the start"
wait_until 150 archives >/dev/null || fail "no catch-up run: $(ls -la "$backups" 2>&1)"
echo "catch-up archive $(($(clock_ms) - started)) ms after the window showed"
titled "압축실패" && fail "a 압축실패 box"
[ "$(archives | wc -l)" -eq 1 ] || fail "more than one run: $(ls "$backups")"

stop_program_with_x "$win"
echo "ok"
