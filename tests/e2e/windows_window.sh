#!/usr/bin/env bash
# The Windows edition's real window under Wine on a private X server with trayer as the tray:
# installed in a throw-away prefix (by the installer when there is one, else copied to the same
# folder), size and place, a second start, a backup by "지금백업" through the client library
# bridge to this machine's Firebird (the store profile, embedded), the delivery-agency profile
# chosen in the window, saved and backed up over TCP to the server, hiding to the tray by "_",
# coming back by a double-click (left, and right; a single right click leaves it in the tray), the
# end by "X"; then a start in the tray with an overdue schedule, its catch-up run, and the end by
# Alt+F4. Screenshots go to <build>/e2e-artefacts.
#   tests/e2e/windows_window.sh <64-bit build folder> [<vorun_backup-setup.exe>]
# With no installer named, <build>/../test-amd64/vorun_backup-setup.exe, when present: the
# installer made as a 64-bit program, which scripts/test-windows makes (the shipped one is 32-bit,
# and this 64-bit Wine runs no 32-bit program).
source "$(dirname "$0")/windows_common.bash" "$1"
setup=${2:-$build/../test-amd64/vorun_backup-setup.exe}

t0=$(now_ms)
start_x
start_wine
ensure_firebird_server
make_store_database
make_delivery_database
echo "set-up: $(($(now_ms) - t0)) ms"

# The program's folder, with the store profile (no schedule, drive c, not in the tray) in place
# before the first start.
app=$(local_app_data)/vorun_backup
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n' >"$app/s.ini"
if [ -f "$setup" ]; then
  # The delivery-agency profile's service password given to the installer in a file of the
  # deployment's, which the program reads and seals for the user: the program runs without
  # ISC_PASSWORD from here on, and the delivery backup below reaches the server with the sealed one.
  (umask 077 && printf '%s\r\n' "$ISC_PASSWORD" >"$work/service-password.txt")
  wine "$(readlink -f "$setup")" /S "/SERVICEPASSWORDFILE=$(winepath -w "$work/service-password.txt" | tr -d '\r')" \
    </dev/null >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
  echo "installed by $(basename "$setup")"
  sealed="$app/service_password.sealed"
  [ -s "$sealed" ] || fail "the installer stored no service password: $(ls -la "$app")"
  if grep -qF "$ISC_PASSWORD" "$sealed"; then fail "the service password is stored in the clear"; fi
  unset ISC_PASSWORD
else
  cp "$exe" "$app/vorun_backup.exe"
  echo "installed by copying (no installer at $setup)"
fi
[ -f "$app/vorun_backup.exe" ] || fail "no program in $app"
[ "$(pe_machine "$app/vorun_backup.exe")" = 8664 ] || fail "not the 64-bit edition in $app"
program=$(winepath -w "$app/vorun_backup.exe" 2>/dev/null | tr -d '\r')

start_program "$program"
await_window
sleep 0.5  # let it draw before the first screenshot

check_size_and_place "$win"
read -r x y _ _ < <(geometry "$win")  # where the window must come back from the tray
no_tray_icon || fail "a tray icon while the window is shown"
screenshot window "$win"

# A second start ends at once with code 0 and shows nothing.
code=0
timeout 30 wine "$program" </dev/null >"$work/program-second.log" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "second start: exit code $code"
[ "$(xdotool search --name '^\(주\)Vorun 백업 유틸리티$' | wc -l)" -eq 1 ] || fail "a second window"

# "지금백업" (280,150 75x25): one archive named after the minute of the run, no failure box, nothing
# else left in the folder; the backup in it restores.
backups="$drive_c/VORUN_BACKUP"
archives() { ls "$backups" 2>/dev/null | grep -E "^[0-9]{10} $1\.zip\$"; }
t=$(now_ms)
click_in "$win" 317 162
wait_until 120 archives vorundb >/dev/null || fail "no archive in $backups: $(ls -la "$backups" 2>&1)"
echo "store backup by the button: $(($(now_ms) - t)) ms"
sleep 0.5
titled "압축실패" && fail "a 압축실패 box"
[ "$(ls "$backups" | wc -l)" -eq 1 ] || fail "left behind: $(ls "$backups")"
[ ! -e "$drive_c/vorun/vorundb_tmp.fdb" ] || fail "the temporary copy remains"
check_archive "$backups/$(archives vorundb)" '^[0-9]{10} vorundb\.fbk$' \
  "SELECT COUNT(*), MAX(CUSTOMER) FROM ORDERS;" "300 손님 99"
screenshot after-backup "$win"

# The delivery-agency profile, chosen in the window: the list drops down below its box
# (130,104 135x23) and its first item is clicked; "설정저장" (280,199) stores it. (On a busy machine
# the list may not have dropped yet when the item is clicked: the choice is made again then.)
choose_delivery_and_save() {
  click_in "$win" 197 115
  sleep 0.5
  click_in "$win" 197 135
  sleep 0.3
  click_in "$win" 317 211
  wait_until 10 grep -q '^FD=0' "$app/s.ini"
}
choose_delivery_and_save || choose_delivery_and_save || choose_delivery_and_save ||
  fail "the profile was not saved: $(cat -A "$app/s.ini")"
t=$(now_ms)
click_in "$win" 317 162
wait_until 120 archives deliver_center >/dev/null || fail "no delivery archive in $backups: $(ls -la "$backups" 2>&1)"
echo "delivery backup by the button (over TCP): $(($(now_ms) - t)) ms"
sleep 0.5
titled "압축실패" && fail "a 압축실패 box"
check_archive "$backups/$(archives deliver_center)" '^[0-9]{10} deliver_center\.fbk$' \
  "SELECT COUNT(*), MAX(RIDER) FROM DELIVERIES;" "40 기사 9"
screenshot delivery "$win"

# "_" (391,1 34x34): the window goes, the icon comes into the tray with its balloon, carrying the
# green badge of good backups; resting the pointer on it shows their account.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 1
screenshot tray 500x200+780+824
wait_until 10 has_badge "$green" || fail "the icon has no green badge after good runs ($(badge_pixels "$green") px)"
has_badge "$red" && fail "a red badge after good runs"
hover_tray good-tooltip 640x240+640+784

# A double-click on the icon: the window comes back at its place, the icon goes.
tray_double_click 10 10 || fail "the window does not come back on a double-click"
wait_until 10 no_tray_icon || fail "the icon stays after the double-click"
read -r x2 y2 _ _ < <(geometry "$win")
[ "$x2 $y2" = "$x $y" ] || fail "the window came back at $x2,$y2, not $x,$y"

# The same with the right button; a single right click leaves the window in the tray (it opens
# the icon's menu, which windows_tray_menu.sh looks at; Escape closes it here, when it stands).
# (Wine unmaps a window it has just mapped only after a while: wait for it to be gone before
# clicking on.)
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after the second _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after the second _"
click_in "$(tray_icon)" 10 10 3
sleep 1
unmapped "$win" || fail "a single right click brought the window back"
if tray_probe menu >/dev/null; then tray_probe escape >/dev/null || fail "the tray icon's menu does not close on Escape"; fi
click_in "$(tray_icon)" 10 10 3 2
wait_until 10 mapped "$win" || fail "a right double-click does not bring the window back"

# A run that fails (the delivery database is gone): the box titled "압축실패", closed by Enter;
# hidden to the tray, the icon carries the red badge and its tool tip the failure.
mv "$drive_c/vorun/deliver_center.fdb" "$drive_c/vorun/deliver_center.fdb.away"
click_in "$win" 317 162
wait_until 60 titled "압축실패" || fail "no 압축실패 box for the missing database"
box=$(xdotool search --name '^압축실패$' | sed -n 1p)
sleep 0.5
screenshot failure-box "$box"
xdotool mousemove --window "$box" 20 20 click 1
sleep 0.3
xdotool key Return
wait_until 10 bash -c "! xdotool search --name '^압축실패\$' | grep -q ." || fail "the box does not close on Enter"
mv "$drive_c/vorun/deliver_center.fdb.away" "$drive_c/vorun/deliver_center.fdb"
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after the third _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after the third _"
wait_until 10 has_badge "$red" || fail "the icon has no red badge after a failed run ($(badge_pixels "$red") px)"
has_badge "$green" && fail "a green badge after a failed run"
hover_tray failed-tooltip 640x240+640+784
tray_double_click 10 10 || fail "the window does not come back after the failure"
sleep 1

# "X" (425,1 34x34): the program ends with code 0 and leaves no icon.
stop_program_with_x "$win"
no_tray_icon || fail "the icon stays after the program ended"

# Start in the tray (AT=1): the window shows, then goes to the tray about a second later. With a
# schedule of every three hours and no archive left, the start is overdue: one catch-up run comes a
# minute or two later (CU=1: one minute), with nothing clicked.
sed -i -e 's/^AT=.*/AT=1\r/' -e 's/^BR=.*/BR=4\r/' "$app/s.ini"
printf 'TR=0\r\nCU=1\r\n' >>"$app/s.ini"
rm -f "$backups"/*.zip
start_program "$program" program-autotray
await_window
shown_at=$(now_ms)
wait_until 10 unmapped "$win" || fail "the window stays shown with AT=1"
after=$(($(now_ms) - shown_at))
[ "$after" -ge 500 ] && [ "$after" -le 4000 ] || fail "hidden ${after} ms after it was shown"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after the start in the tray"
t=$(now_ms)
wait_until 150 archives deliver_center >/dev/null || fail "no catch-up run: $(ls -la "$backups" 2>&1)"
echo "catch-up run: archive $(($(now_ms) - t)) ms after the icon came"
titled "압축실패" && fail "a 압축실패 box after the catch-up run"
tray_double_click 10 10 || fail "no way back from the tray"

# Alt+F4, a close request of the system: always granted.
# The window must hold the focus (a click on its log), and the keys come through XTEST: Wine
# ignores keys sent to a window directly.
click_in "$win" 200 350
sleep 0.5
xdotool key alt+F4
await_exit "Alt+F4"
echo "ok ($(($(now_ms) - t0)) ms)"
