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
archives() { ls "$backups" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }

start_program
await_window
# Early in a minute, once the program has seen it begin: both runs are over, and the box stands,
# before the next one begins.
while second=$(date +%-S); [ "$second" -lt 3 ] || [ "$second" -ge 15 ]; do sleep 0.5; done

# "지금백업" (280,150 75x25): the archive the trial will restore.
click_in "$win" 317 162
wait_until 60 archives >/dev/null || fail "no archive"
wait_until 10 grep -q '^GOOD_ARCHIVE=' "$record" || fail "no record of the good run"

# The database goes missing; the next run fails with its box, which nobody closes.
mv "$root/c/vorun/vorundb.fdb" "$root/c/vorun/vorundb.fdb.away"
click_in "$win" 317 162
wait_until 30 titled "압축실패" || fail "no 압축실패 box for the missing database"
wait_until 5 grep -q '^FAILURE_REASON=' "$record" || fail "the failure is not recorded while its box stands"
grep -q '^TRIAL_' "$record" && fail "a trial restore before the box stood"
mv "$root/c/vorun/vorundb.fdb.away" "$root/c/vorun/vorundb.fdb"
wait_until 90 grep -q '^TRIAL_PASSED=1' "$record" || fail "no trial restore while the box stood: $(cat "$record")"
titled "압축실패" || fail "the box went by itself"
screenshot box-standing

t=$(clock_ms)
kill -TERM "$program_pid"
wait_until 10 ended "$program_pid" || fail "the program did not end within 10 s of SIGTERM while its box stood"
code=0
wait "$program_pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
echo "ended $(($(clock_ms) - t)) ms after SIGTERM, the box standing"
[ -z "$(ls "$backups" | grep -vE '^[0-9]{10} vorundb\.zip$')" ] || fail "left in the backup folder: $(ls "$backups")"
echo "ok"
