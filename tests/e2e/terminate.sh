# A logout or shutdown (SIGTERM) ends the program like any other close request, also after a
# backup has loaded the Firebird client library, which takes that signal over for itself; the
# program then leaves the tray and ends with code 0. The backup's engine kept its lock tables in
# the program's own folder.
source "$(dirname "$0")/common.bash" "$1"

start_x
demo_install
start_program
await_window

# "지금백업": the client library is loaded and the engine has run.
archives() { ls "$root/c/VORUN_BACKUP" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }
click_in "$win" 317 162
wait_until 120 archives >/dev/null || fail "no archive after 지금백업"
# The engine kept its lock tables in the folder of this copy's own, beside its lock file.
[ -n "$(ls -A "$work/run/vorun_backup-firebird" 2>/dev/null)" ] ||
  fail "the engine left nothing in the program's own lock folder: $(ls -la "$work/run" 2>&1)"

# In the tray, as the program usually waits.
click_in "$win" 408 18
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"

kill -TERM "$program_pid"
wait_until 20 ended "$program_pid" || fail "the program did not end on SIGTERM"
code=0
wait "$program_pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
no_tray_icon || fail "the icon stays after the program ended"
echo "ok"
