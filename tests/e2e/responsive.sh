# The window answers while long work goes on: during a backup of a database big enough to last
# several seconds the busy ring turns (its pictures change) and "_" hides the window within a second
# while the run goes on to a whole archive; the same "_" during a restore. A logout (SIGTERM) during
# a run ends the program once the archive is in place, with nothing half-written left.
source "$(dirname "$0")/common.bash" "$1"

backups() { ls "$root/c/VORUN_BACKUP" 2>/dev/null; }
archives() { backups | grep -E '^[0-9]{10} vorundb\.zip$'; }
# The run's own files while it works: the backup file, the archive under its temporary name.
run_files() { backups | grep -E '^[0-9]{10} vorundb\.(fbk|zip\.tmp-.{6})$'; }

start_x
# Made before the demo installation, which keeps it.
make_big_database "$root/c/vorun/vorundb.fdb" || fail "could not make the big database: $(cat "$work/big.log")"
# The store profile with no schedule and no daily trial restore: only the runs and the restore this
# test starts use the worker (a trial of the big archive would keep the commands disabled).
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n' >"$app/s.ini"
demo_install
start_program
await_window

# "지금백업" (280,150 75x25): the ring turns while the run works.
click_in "$win" 317 162
wait_until 30 run_files >/dev/null || fail "the run did not start"
pictures=()
for _ in 1 2 3; do pictures+=("$(ring_picture)"); done
run_files >/dev/null || fail "the run was over before the ring was looked at: make the database bigger"
distinct=$(printf '%s\n' "${pictures[@]}" | sort -u | wc -l)
[ "$distinct" -ge 2 ] || fail "the ring stood still during the run ($distinct picture)"
screenshot ring-during-backup "$win"

# "_" hides the window within a second, while the run goes on.
click_in "$win" 408 18
wait_until 1 unmapped "$win" || fail "the window did not hide within a second of _ during the run"
run_files >/dev/null || archives >/dev/null || fail "the run went nowhere"
wait_until 180 archives >/dev/null || fail "no archive after the run"
wait_until 30 bash -c "! ls '$root/c/VORUN_BACKUP' | grep -qE 'fbk|tmp'" || fail "the run left its files: $(backups)"
unzip -tq "$root/c/VORUN_BACKUP/$(archives | head -n1)" >/dev/null || fail "the archive is not whole"

# Back from the tray; a restore of that backup, and "_" while it works.
tray_icon >/dev/null || fail "no tray icon"
tray_double_click 5 5 || fail "the window did not come back from the tray"
unzip -p "$root/c/VORUN_BACKUP/$(archives | head -n1)" >"$app/rorodidi.fbk"
click_in "$win" 61 419
wait_until 30 test -e "$app/rorodidi.fdb.restoring" || fail "the restore did not start"
click_in "$win" 408 18
wait_until 1 unmapped "$win" || fail "the window did not hide within a second of _ during the restore"
test -e "$app/rorodidi.fdb.restoring" || test -e "$app/rorodidi.fdb" || fail "the restore went nowhere"
wait_until 300 test -e "$app/rorodidi.fdb" || fail "no rorodidi.fdb after the restore"
titled "복원실패" && fail "a 복원실패 box after a good restore"

# A logout during a run: the program ends once the archive is in place.
tray_icon >/dev/null || fail "no tray icon"
tray_double_click 5 5 || fail "the window did not come back from the tray"
rm -f "$root/c/VORUN_BACKUP/"*.zip
click_in "$win" 317 162
wait_until 30 run_files >/dev/null || fail "the second run did not start"
kill -TERM "$program_pid"
wait_until 180 ended "$program_pid" || fail "the program did not end after SIGTERM during a run"
code=0
wait "$program_pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM during a run"
archives >/dev/null || fail "the program ended without the run's archive"
[ -z "$(run_files)" ] || fail "the run left its files: $(backups)"
unzip -tq "$root/c/VORUN_BACKUP/$(archives | head -n1)" >/dev/null || fail "the archive made before the end is not whole"
no_tray_icon || fail "the icon stays after the program ended"
echo "ok"
