#!/usr/bin/env bash
# The Windows edition under Wine: the box of a run the user started holds nothing while it stands
# (nobody there to press 확인): the health record knows of the failure at once, the clock's work goes
# on (the day's trial restore of the newest archive runs at the next minute), and the end of the
# session ends the program within seconds, the box still standing, with nothing left behind.
#   tests/e2e/windows_failure_box.sh <64-bit build folder>
source "$(dirname "$0")/windows_common.bash" "$1"

t0=$(now_ms)
start_x
start_wine
make_store_database
echo "set-up: $(($(now_ms) - t0)) ms"

# The store profile (no schedule, drive c, not in the tray), the daily trial on, no catch-up run.
copy_in_program $'[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nCU=0\r\n'
record="$app/backup_health.ini"
backups="$drive_c/VORUN_BACKUP"

start_program "$program"
await_window
sleep 0.5
box_stands_while_the_trial_runs "$drive_c" "$record"

# Wine's end of the session: WM_QUERYENDSESSION and WM_ENDSESSION to every window.
t=$(now_ms)
timeout 60 wineboot --end-session --shutdown </dev/null >"$work/wineboot.log" 2>&1 || true
wait_until 15 ended "$program_pid" || fail "the program did not end within seconds of the session's end while its box stood"
echo "ended $(($(now_ms) - t)) ms after the session's end, the box standing"
[ -z "$(ls "$backups" | grep -vE '^[0-9]{10} vorundb\.zip$')" ] || fail "left in the backup folder: $(ls "$backups")"
echo "ok ($(($(now_ms) - t0)) ms)"
