# A second destination in s.ini (SD, a folder): "지금백업" leaves the same archive, byte for byte,
# in the backup folder and in that folder, and the log and the health record tell of the copy. The
# tray icon's menu, opened by a right single click, sets the address the runs are reported to (a
# monitoring service's stand-in on 127.0.0.1), kept for the user alone and nowhere else, sends its
# test, whose box says it arrived, and the run is reported (its start, then its success, under one
# run id). Then the menu turns the second destination off (SD written empty, the other keys as they
# were).
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
second="$work/usb disk"
mkdir -p "$second"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nCU=0\r\nSD=%s\r\n' "$second" >"$app/s.ini"
demo_install  # keeps this s.ini
record="$app/backup_health.ini"

reports="$work/reports"
mkdir -p "$reports"
python3 "$repo/tests/support/report_server.py" "$reports" >"$work/report-server.log" 2>&1 &
pids+=("$!")
wait_until 10 test -s "$reports/port" || fail "the report server did not start: $(cat "$work/report-server.log")"
report_url="http://127.0.0.1:$(cat "$reports/port")/ping/e2e-check"
# reported <n>: the path of the nth request the service got, once it came.
reported() {
  wait_until 30 test -f "$reports/requests/$1/path" || fail "no report $1: $(ls "$reports/requests" 2>&1)"
  cat "$reports/requests/$1/path"
}

unset VORUN_REPORT_URL
start_program
await_window
sleep 0.5

# "_" (391,1 34x34): into the tray; one right click opens the menu once the double-click
# interval has passed.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 12  # the start balloon goes by
# The menu is a top-level popup of the program, taller than a tool tip line.
menu_open() { [ "$(tall_windows $(xdotool search --onlyvisible --class vorun_backup 2>/dev/null | grep -vx "$win"))" -ge 1 ]; }
# choose <n>: the nth of the menu's enabled items, by the keyboard.
choose() {
  click_in "$(tray_icon)" 10 10 3
  wait_until 5 menu_open || fail "no menu after a right click"
  sleep 0.3
  local keys=()
  for ((i = 0; i < $1; i++)); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
}

# The enabled items: the picker, SD off, the report address. The address box, on its own.
choose 3
wait_until 10 titled "원격 알림" || fail "no box for the report address"
sleep 0.5
screenshot report-address
xdotool type --delay 10 "$report_url"
xdotool key Return
wait_until 10 test -s "$app/report_address" || fail "the address was not kept"
[ "$(stat -c %a "$app/report_address")" = 600 ] || fail "the kept address is readable by others"
grep -q e2e-check "$app/s.ini" && fail "the address is in s.ini"
titled "원격 알림" && fail "the address box stays"

# Now also: reports off, and the test (the fifth).
choose 5
[[ $(reported 1) == /ping/e2e-check/log\?rid=* ]] || fail "the test went to $(reported 1)"
wait_until 10 titled "원격 알림" || fail "no box for the test's answer"
sleep 0.5
screenshot report-test
xdotool key Return
wait_until 5 sh -c "! xdotool search --name '^원격 알림\$' >/dev/null 2>&1" || fail "the test's box stays"

tray_double_click 10 10 || fail "the window does not come back"
sleep 0.5

# "지금백업" (280,150 75x25).
archives() { ls "$root/c/VORUN_BACKUP" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }
click_in "$win" 317 162
wait_until 120 archives >/dev/null || fail "no archive"
archive=$(archives | sed -n 1p)
wait_until 30 test -e "$second/$archive" || fail "no copy in the second destination: $(ls -la "$second")"
wait_until 20 grep -q '^SECOND_COPIED=1' "$record" || fail "no record of the copy: $(cat "$record" 2>&1)"
cmp "$root/c/VORUN_BACKUP/$archive" "$second/$archive" || fail "the copy differs from the archive"
[ "$(ls -A "$second")" = "$archive" ] || fail "more than the copy there: $(ls -A "$second")"
unzip -tq "$second/$archive" || fail "the copy does not test as a zip"
titled "압축실패" && fail "a 압축실패 box"
screenshot window "$win"

# The run reported: its start, then its success with the archive's name, under one run id.
start=$(reported 2)
end=$(reported 3)
[[ $start == /ping/e2e-check/start\?rid=* ]] || fail "the start went to $start"
[ "$end" = "/ping/e2e-check?rid=${start#*rid=}" ] || fail "the end went to $end, after $start"
grep -q "^백업 파일: $archive (" "$reports/requests/3/body" || fail "the report says: $(cat "$reports/requests/3/body")"
grep -q e2e-check "$work/program.log" && fail "the address is in the program's output"

# The menu's second enabled item turns the second destination off.
before=$(grep -v '^SD=' "$app/s.ini")
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 12  # its balloon goes by
choose 2
wait_until 10 grep -q $'^SD=\r$' "$app/s.ini" || fail "SD not turned off: $(grep '^SD' "$app/s.ini")"
[ "$(grep -v '^SD=' "$app/s.ini")" = "$before" ] || fail "the other keys changed: $(cat "$app/s.ini")"
mapped "$win" && fail "the menu's click brought the window back"

tray_double_click 10 10 || fail "the window does not come back"
stop_program_with_x "$win"
echo "ok"
