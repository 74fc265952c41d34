# The box of a run the user started holds nothing while it stands (nobody there to press 확인): the
# health record knows of the failure at once, the clock's work goes on (the day's trial restore of
# the newest archive runs at the next minute), and a logout (SIGTERM) ends the program within
# seconds, the box still standing, with nothing left behind.
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nCU=0\r\n' >"$app/s.ini"
demo_install  # keeps this s.ini
record="$app/backup_health.ini"
backups="$root/c/VORUN_BACKUP"

start_program
await_window
box_stands_while_the_trial_runs "$root/c" "$record"

t=$(clock_ms)
kill -TERM "$program_pid"
wait_until 10 ended "$program_pid" || fail "the program did not end within 10 s of SIGTERM while its box stood"
code=0
wait "$program_pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
echo "ended $(($(clock_ms) - t)) ms after SIGTERM, the box standing"
[ -z "$(ls "$backups" | grep -vE '^[0-9]{10} vorundb\.zip$')" ] || fail "left in the backup folder: $(ls "$backups")"
echo "ok"
