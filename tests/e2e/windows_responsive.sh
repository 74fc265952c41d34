#!/usr/bin/env bash
# The Windows edition's window answers under Wine while long work goes on: during a backup (the
# store profile, embedded, through the client library bridge) of a database big enough to last
# several seconds the busy ring turns and "_" hides the window within a second while the run goes
# on to a whole archive; the same "_" during a restore. The end of the session during a run: Wine's
# own (wineboot --end-session) is held off while the run works and goes through once it is over;
# an end pressed through anyway (WM_ENDSESSION after the program said no) lets the program go only
# once the archive is in place, with nothing half-written left under a real name. A window the
# user minimized during a run stays minimized through the run's end.
#   tests/e2e/windows_responsive.sh <64-bit build folder>
source "$(dirname "$0")/windows_common.bash" "$1"
command -v x86_64-w64-mingw32-gcc >/dev/null || fail "x86_64-w64-mingw32-gcc is missing: run $tools_hint"

t0=$(now_ms)
start_x
# Made while Wine makes its prefix, and moved into the store's folder after.
make_big_database "$work/vorundb.fdb" &
maker=$!
start_wine
# With no window manager on the display, Wine waits some 2 s for one at every hide of a managed
# window: the windows are left unmanaged, so that "within a second" measures the program.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 ||
  fail "could not leave the windows unmanaged"
wait $maker || fail "could not make the big database: $(cat "$work/big.log")"
mkdir -p "$drive_c/vorun"
mv "$work/vorundb.fdb" "$drive_c/vorun/vorundb.fdb"
cp "$build/tests/winbridge/fbclient.dll" "$drive_c/vorun/fbclient.dll"
x86_64-w64-mingw32-gcc -O2 -o "$work/end_session.exe" "$here/windows_end_session.c" ||
  fail "could not build the end-of-session helper"
x86_64-w64-mingw32-gcc -O2 -o "$work/window_state.exe" "$here/windows_window_state.c" ||
  fail "could not build the window-state helper"
echo "set-up: $(($(now_ms) - t0)) ms"

# The store profile (no schedule, drive c, not in the tray) and no daily trial restore, whose job
# would stand in the way of the commands clicked here.
copy_in_program $'[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n'

backups="$drive_c/VORUN_BACKUP"
listing() { ls -A "$backups" 2>/dev/null; }
archives() { listing | grep -E '^[0-9]{10} vorundb\.zip$'; }
archive() { echo "$backups/$(archives | head -n1)"; }
# The run's own files while it works: the backup file, the archive under its temporary name.
run_files() { listing | grep -E '^[0-9]{10} vorundb\.(fbk|zip\.tmp-.+)$'; }
# What a run leaves only when it is cut short: those, and the copy of the database it backs up.
leftovers() {
  run_files || true
  [ ! -e "$drive_c/vorun/vorundb_tmp.fdb" ] || echo vorundb_tmp.fdb
}
no_leftovers() { [ -z "$(leftovers)" ]; }
whole_archive() {
  local zip
  zip=$(archive)
  unzip -tq "$zip" >/dev/null || fail "$zip does not test whole"
  [[ "$(unzip -Z1 "$zip")" =~ ^[0-9]{10}\ vorundb\.fbk$ ]] || fail "entries of $zip: $(unzip -Z1 "$zip")"
}
# A double-click on the icon's lower half: the balloon shown at "_" reaches down to its middle; the
# icon goes once the window is back. Wine's docked icon now and then goes blank and deaf to clicks
# on a busy machine after a restore, whatever the program (its loop idle, no click arriving): the
# tray host then starts anew, Wine docks the icon again, and the double-click is made on that.
back_from_tray() {
  local h try
  for try in 1 2; do
    wait_until 10 tray_icon >/dev/null || fail "no tray icon"
    read -r _ _ _ h < <(geometry "$(tray_icon)")
    tray_double_click 10 $((h - 5)) && break
    screenshot "not-back-from-tray-$try"
    [ $try -eq 1 ] || fail "the window did not come back from the tray; its windows: $(xwininfo -tree -id "$(tray_panel)" 2>&1)"
    echo "the tray's icon did not answer: the tray host starts anew"
    restart_tray_host
  done
  wait_until 10 no_tray_icon || fail "the icon stays in the tray after the window came back"
}
# Wine's end of the session: WM_QUERYENDSESSION to every window, and WM_ENDSESSION with the
# answer; its exit code says whether the end went through.
end_session_by_wine() {
  local code=0
  timeout 120 wineboot --end-session --shutdown </dev/null >>"$work/wineboot.log" 2>&1 || code=$?
  echo $code
}

# Wine's ShutdownBlockReasonCreate does nothing but say it was called (a fixme line) and fail: the
# program runs with those lines in its log, to see that it gives its reasons, and it must go on
# regardless (a Wine that keeps the reason says nothing, and this check has to learn another way).
WINEDEBUG=-all,fixme+all start_program "$program"
reasons() { grep -F 'ShutdownBlockReasonCreate' "$work/program.log"; }
# gave_reason <text>: Wine writes the text's characters past ASCII as \xxxx.
gave_reason() {
  local escaped
  escaped=$(python3 -c 'import sys; print("".join(c if ord(c) < 128 else "\\%04x" % ord(c) for c in sys.argv[1]))' "$1")
  reasons | grep -qF "L\"$escaped\""
}
await_window
sleep 0.5

# "지금백업" (280,150 75x25): the ring turns while the run works.
t=$(now_ms)
click_in "$win" 317 162
wait_until 60 run_files >/dev/null || fail "the run did not start"
pictures=()
for _ in 1 2 3; do pictures+=("$(ring_picture)"); done
run_files >/dev/null || fail "the run was over before the ring was looked at: make the database bigger"
distinct=$(printf '%s\n' "${pictures[@]}" | sort -u | wc -l)
[ "$distinct" -ge 2 ] || fail "the ring stood still during the run ($distinct picture)"
screenshot ring-during-backup "$win"

# "_" (391,1 34x34) hides the window within a second, while the run goes on.
click_in "$win" 408 18
wait_until 1 unmapped "$win" || fail "the window did not hide within a second of _ during the run"
run_files >/dev/null || fail "the run was over before the window hid: make the database bigger"
wait_until 180 archives >/dev/null || fail "no archive after the run: $(listing)"
wait_until 30 no_leftovers || fail "the run left its files: $(leftovers)"
echo "backup run: $(($(now_ms) - t)) ms"
titled "압축실패" && fail "a 압축실패 box after a good run"
whole_archive

# The window minimized by the user (the taskbar's way) while a run works stays minimized through
# the run's end; brought back, it is the window as it was.
window_state() { timeout 60 wine "$work/window_state.exe" "$1" </dev/null >>"$work/window-state.log" 2>&1; }
back_from_tray
rm -f "$backups"/*.zip
click_in "$win" 317 162
wait_until 60 run_files >/dev/null || fail "the run to minimize over did not start"
window_state minimize || fail "could not minimize the window: $(cat "$work/window-state.log")"
wait_until 10 window_state iconic || fail "the window did not minimize"
run_files >/dev/null || fail "the run was over before the window minimized: make the database bigger"
wait_until 180 archives >/dev/null || fail "no archive after the run under the minimized window: $(listing)"
wait_until 30 no_leftovers || fail "the run left its files: $(leftovers)"
sleep 1  # the run's end drawn
window_state iconic || { screenshot minimized-after-run; fail "the run's end brought the minimized window back"; }
window_state restore || fail "could not bring the window back: $(cat "$work/window-state.log")"
wait_until 10 bash -c "! timeout 60 wine '$work/window_state.exe' iconic </dev/null >/dev/null 2>&1" ||
  fail "the window stays minimized after it was brought back"
wait_until 10 mapped "$win" || fail "the window is not shown after it was brought back"
whole_archive

# A restore of that backup (rorodidi.fbk next to the program, "복원실행" at 10,407), and "_"
# while it works: the database is built under a scratch name and renamed once whole.
unzip -p "$(archive)" >"$app/rorodidi.fbk"
t=$(now_ms)
click_in "$win" 61 419
wait_until 30 test -e "$app/rorodidi.fdb.restoring" || fail "the restore did not start"
click_in "$win" 408 18
wait_until 1 unmapped "$win" || fail "the window did not hide within a second of _ during the restore"
test -e "$app/rorodidi.fdb.restoring" || fail "the restore was over before the window hid: make the database bigger"
wait_until 300 test -e "$app/rorodidi.fdb" || fail "no rorodidi.fdb after the restore"
echo "restore: $(($(now_ms) - t)) ms"
sleep 0.5
titled "복원실패" && fail "a 복원실패 box after a good restore"
[ ! -e "$app/rorodidi.fdb.restoring" ] || fail "the restore's scratch database remains"
rows=$(echo "SELECT COUNT(*) FROM ORDERS;" | env -u ISC_USER -u ISC_PASSWORD isql-fb -q "$app/rorodidi.fdb" | awk 'NF {n = $1} END {print n}')
[ "$rows" = 900000 ] || fail "the restored database holds $rows orders, not 900000"

# Wine's end of the session during a run: the program answers no, and Wine calls the end off;
# the run goes on to a whole archive, and the end asked again once it is over goes through.
back_from_tray
rm -f "$backups"/*.zip
click_in "$win" 317 162
wait_until 60 run_files >/dev/null || fail "the second run did not start"
code=$(end_session_by_wine)
[ "$code" -ne 0 ] || fail "Wine's end of the session went through during a run"
alive "$program_pid" || fail "the program ended during a run at Wine's end of the session"
mapped "$win" || fail "the window went at an end of the session that was called off"
run_files >/dev/null || archives >/dev/null || fail "the second run went nowhere"
wait_until 180 archives >/dev/null || fail "no archive after the second run: $(listing)"
wait_until 30 no_leftovers || fail "the second run left its files: $(leftovers)"
whole_archive
alive "$program_pid" || fail "the program ended after the end of the session was called off"
gave_reason "백업 중입니다. 잠시 기다려 주세요." || fail "no ShutdownBlockReasonCreate with the backup's reason: $(reasons)"
gave_reason "복원 중입니다. 잠시 기다려 주세요." || fail "no ShutdownBlockReasonCreate with the restore's reason: $(reasons)"
code=$(end_session_by_wine)
[ "$code" -eq 0 ] || fail "Wine's end of the session did not go through after the run (code $code)"
# Wine, as Windows, ends the process itself once WM_ENDSESSION has returned: its exit code tells
# only who was first.
wait_until 20 ended "$program_pid" || fail "the program did not end at the end of the session"
wait "$program_pid" || true
no_tray_icon || fail "the icon stays after the end of the session"

# The end pressed through during a run: WM_ENDSESSION(TRUE) after the program said no, and the
# process ended as soon as that returns, as Windows does. By then the archive is whole in its
# place and the run's files are gone.
rm -f "$backups"/*.zip
start_program "$program" program-end-session
await_window
sleep 0.5
click_in "$win" 317 162
wait_until 60 run_files >/dev/null || fail "the third run did not start"
timeout 180 wine "$work/end_session.exe" </dev/null >"$work/end-session.out" 2>&1 ||
  fail "the end of the session was not carried out: $(cat "$work/end-session.out")"
echo "end of the session: $(tr -d '\r' <"$work/end-session.out" | paste -sd ' ')"
grep -qx 'query 0' < <(tr -d '\r' <"$work/end-session.out") || fail "the end of the session was not held during a run"
wait_until 20 ended "$program_pid" || fail "the program stays after the end of the session"
wait "$program_pid" || true  # a process ended from outside: its code says nothing
archives >/dev/null || fail "the program let the session end without the run's archive: $(listing)"
no_leftovers || fail "the run left its files at the end of the session: $(leftovers)"
whole_archive
no_tray_icon || fail "the icon stays after the end of the session"
echo "ok ($(($(now_ms) - t0)) ms)"
