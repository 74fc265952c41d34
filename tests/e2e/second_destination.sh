# A second destination in s.ini (SD, a folder): "지금백업" leaves the same archive, byte for byte,
# in the backup folder and in that folder, and the log and the health record tell of the copy. Then
# the tray icon's menu, opened by a right single click, turns it off (SD written empty, the other
# keys as they were).
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
second="$work/usb disk"
mkdir -p "$second"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nCU=0\r\nSD=%s\r\n' "$second" >"$app/s.ini"
demo_install  # keeps this s.ini
record="$app/backup_health.ini"

start_program
await_window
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

# "_" (391,1 34x34): into the tray; one right click opens the menu once the double-click
# interval has passed; its last item turns the second destination off.
before=$(grep -v '^SD=' "$app/s.ini")
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 12  # the start balloon goes by
# The menu is a top-level popup of the program, taller than a tool tip line.
menu_open() { [ "$(tall_windows $(xdotool search --onlyvisible --class vorun_backup 2>/dev/null | grep -vx "$win"))" -ge 1 ]; }
click_in "$(tray_icon)" 10 10 3
wait_until 5 menu_open || fail "no menu after a right click"
sleep 0.3
screenshot tray-menu
xdotool key Up Return
wait_until 10 grep -q $'^SD=\r$' "$app/s.ini" || fail "SD not turned off: $(grep '^SD' "$app/s.ini")"
[ "$(grep -v '^SD=' "$app/s.ini")" = "$before" ] || fail "the other keys changed: $(cat "$app/s.ini")"
mapped "$win" && fail "the menu's click brought the window back"

tray_double_click 10 10 || fail "the window does not come back"
stop_program_with_x "$win"
echo "ok"
