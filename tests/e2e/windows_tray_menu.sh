#!/usr/bin/env bash
# The Windows edition's tray icon menu, the second backup destination and the run reports under
# Wine, with trayer as the tray: with SD naming a folder in s.ini, a "지금백업" leaves the same
# archive, byte for byte, in the backup folder and in that folder. Hidden to the tray, a single
# right click opens the icon's menu (the system's popup menu, class #32768) at the pointer, the
# window staying in the tray: its first item, the destination as it stands, is information only;
# the second opens the folder picker (on its own, the window being hidden), whose Cancel leaves
# s.ini as it was; the third turns the second destination off (SD empty, every other key as it
# was). After a line, the reports: the fifth item asks for the address in a box of its own, kept
# sealed for the user and nowhere else; the seventh sends the test to the service (a stand-in on
# 127.0.0.1), whose box says it arrived. After a second line, "보관본에서 복원..." opens the restore
# window (a window of its own) listing the archives newest first: an older archive of a database
# with other rows, put in the backup folder before the start, comes back beside the live database
# (vorundb_restored_<its stamp>.fdb) on 복원, and 바꾸기 puts it in the live one's place, the
# database it replaced kept as vorundb_before_<now>.fdb; no 복원실패 box. A right double-click
# brings the window back and opens no menu, and its "지금백업" is reported: its start, then its
# success, under one run id.
# Screenshots go to <build>/e2e-artefacts.
#   tests/e2e/windows_tray_menu.sh <64-bit build folder>
source "$(dirname "$0")/windows_common.bash" "$1"

t0=$(now_ms)
start_x
start_wine
make_store_database
tray_probe menu >/dev/null 2>&1 || true  # built now (it finds no program yet)
echo "set-up: $(($(now_ms) - t0)) ms"

# The store profile (no schedule, drive c, not in the tray, no trial restore) with the second
# destination in a folder of drive c; in the backup folder, yesterday's archive of a database of
# 120 other rows.
second="$drive_c/second copies"
mkdir -p "$second"
backups="$drive_c/VORUN_BACKUP"
older=$(date -d '1 day ago' +%y%m%d%H%M)
make_store_archive "$backups" "$older" 120
copy_in_program $'[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nSD=C:\\second copies\r\n'
start_program "$program"
await_window
sleep 0.5

# "지금백업" (280,150 75x25): the archive in the backup folder, and the same bytes under the same
# name in the second destination.
archives() { ls "$1" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$' | grep -v "^$older "; }
click_in "$win" 317 162
wait_until 120 archives "$backups" >/dev/null || fail "no archive in $backups: $(ls -la "$backups" 2>&1)"
name=$(archives "$backups")
wait_until 30 test -f "$second/$name" || fail "no copy in the second destination: $(ls -la "$second" 2>&1)"
sleep 0.5
cmp "$backups/$name" "$second/$name" || fail "the copy differs from the archive"
[ "$(ls -A "$second")" = "$name" ] || fail "left in the second destination: $(ls -A "$second")"
titled "압축실패" && fail "a 압축실패 box"
echo "archive and its copy: $name"

# "_" (391,1 34x34): the window goes to the tray.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 1

# right_click: a single right click on the icon's lower half (the balloon shown at "_" reaches
# down to its middle); sets click_x and click_y, the screen point clicked.
right_click() {
  local icon x y w h
  icon=$(tray_icon) || fail "no tray icon"
  read -r x y w h < <(geometry "$icon")
  click_x=$((x + w / 2)) click_y=$((y + h - 5))
  xdotool mousemove "$click_x" "$click_y" click 3
}
# open_menu: a right click and the menu it opens once the double-click interval has passed; sets
# menu_x, menu_y, menu_w, menu_h.
open_menu() {
  right_click
  wait_until 5 tray_probe menu >/dev/null || fail "no menu after a right click on the icon"
  read -r menu_x menu_y menu_w menu_h < <(tray_probe menu)
}
# choose <n>: the menu's nth item (the line between the groups not counted), by the keyboard.
choose() { tray_probe choose "$1" >/dev/null || fail "the menu's item $1 was not chosen: $(tray_probe choose "$1")"; }
settings() { sed '/^SD=/d' "$app/s.ini"; }

open_menu
screenshot menu 500x300+780+724
echo "menu at $menu_x,$menu_y ${menu_w}x$menu_h, clicked at $click_x,$click_y"
# At the pointer: the point clicked on the menu or its edge (by the screen's bottom right corner it
# opens above and to the left of it, or moves in to fit), and the window still in the tray.
[ "$click_x" -ge $((menu_x - 2)) ] && [ "$click_x" -le $((menu_x + menu_w + 2)) ] &&
  [ "$click_y" -ge $((menu_y - 2)) ] && [ "$click_y" -le $((menu_y + menu_h + 2)) ] ||
  fail "the menu ($menu_x,$menu_y ${menu_w}x$menu_h) is not at the pointer ($click_x,$click_y)"
unmapped "$win" || fail "the window came back on a single right click"
# Nine items and two lines, none of them a sliver.
[ $((menu_h / 11)) -ge 12 ] || fail "a menu ${menu_h} high holds no nine items"

# The first item, the destination as it stands, is grayed: its click (at the menu's top) chooses
# nothing and the menu stays.
before=$(md5sum <"$app/s.ini")
xdotool mousemove $((menu_x + menu_w / 2)) $((menu_y + 10)) click 1
sleep 1
tray_probe menu >/dev/null || fail "the menu closed on its grayed first item"
tray_probe picker >/dev/null && fail "the first item opened the picker"
[ "$(md5sum <"$app/s.ini")" = "$before" ] || fail "the first item changed s.ini"
tray_probe escape >/dev/null || fail "Escape does not close the menu"

# The second opens the folder picker, on its own while the window is hidden; Cancel changes nothing.
open_menu
choose 2
wait_until 10 tray_probe picker >/dev/null || fail "no folder picker after the second item"
sleep 1
screenshot picker
[ "$(tray_probe picker)" = "owner 0" ] || fail "the picker is owned by the hidden window: $(tray_probe picker)"
tray_probe cancel >/dev/null || fail "the picker does not close on Cancel"
sleep 1
[ "$(md5sum <"$app/s.ini")" = "$before" ] || fail "a cancelled picker changed s.ini: $(cat -A "$app/s.ini")"
unmapped "$win" || fail "the window came back with the picker"

# The third turns the second destination off: SD written empty, nothing else touched.
others=$(settings)
open_menu
choose 3
wait_until 10 grep -q $'^SD=\r\\?$' "$app/s.ini" || fail "SD was not turned off: $(cat -A "$app/s.ini")"
[ "$(settings)" = "$others" ] || fail "turning SD off changed other keys: $(cat -A "$app/s.ini")"
tray_probe menu >/dev/null && fail "the menu stays after its third item"

# The reports, to a monitoring service's stand-in on this machine.
reports="$work/reports"
mkdir -p "$reports"
python3 "$here/../support/report_server.py" "$reports" >"$work/report-server.log" 2>&1 &
pids+=("$!")
wait_until 10 test -s "$reports/port" || fail "the report server did not start: $(cat "$work/report-server.log")"
report_url="http://127.0.0.1:$(cat "$reports/port")/ping/e2e-check"
# reported <n>: the path of the nth request the service got, once it came.
reported() {
  wait_until 30 test -f "$reports/requests/$1/path" || fail "no report $1: $(ls "$reports/requests" 2>&1)"
  cat "$reports/requests/$1/path"
}

# The fifth item asks for the address, in a box of its own while the window is hidden.
open_menu
choose 5
wait_until 10 tray_probe report >/dev/null || fail "no box for the report address"
[ "$(tray_probe report)" = "field owner 0" ] || fail "the address box: $(tray_probe report)"
sleep 0.5
screenshot report-address
tray_probe answer "$report_url" >/dev/null || fail "the address box did not take the address"
wait_until 10 test -s "$app/report_address" || fail "the address was not kept"
grep -q e2e-check "$app/report_address" && fail "the address is kept in the clear"
grep -q e2e-check "$app/s.ini" && fail "the address is in s.ini"

# The seventh sends the test; its box says it arrived.
open_menu
choose 7
[[ $(reported 1) == /ping/e2e-check/log\?rid=* ]] || fail "the test went to $(reported 1)"
wait_until 15 tray_probe report >/dev/null || fail "no box for the test's answer"
[ "$(tray_probe report)" = "message owner 0" ] || fail "the test's box: $(tray_probe report)"
sleep 0.5
screenshot report-test
tray_probe text | grep -q "시험 알림이 도착했습니다: http://127.0.0.1:" || fail "the test's box says: $(tray_probe text)"
tray_probe ok >/dev/null || fail "the test's box does not close"

# The eighth, after the second line, opens the restore window: today's archive, then yesterday's.
open_menu
choose 8
wait_until 10 tray_probe restore >/dev/null || fail "no restore window after the eighth item"
older_row="${older:0:2}-${older:2:2}-${older:4:2} ${older:6:2}:${older:8:2}"
second_row() { tray_probe rows | sed -n 2p | grep -F "$older_row"; }
wait_until 10 second_row >/dev/null || fail "the second line is not yesterday's archive: $(tray_probe rows)"
[[ $(tray_probe rows | head -1) == "${name:0:2}-${name:2:2}-${name:4:2} "* ]] ||
  fail "the first line is not today's archive $name: $(tray_probe rows)"
[ "$(tray_probe enabled restore)" = 0 ] || fail "복원 may be pressed with no line chosen"
unmapped "$win" || fail "the main window came back with the restore window"
live="$drive_c/vorun/vorundb.fdb"
before_rows=$(rows_of "$live")
[ "$before_rows" = "300 손님 1" ] || fail "the live database holds: $before_rows"

# Yesterday's line, 복원: it comes back beside the live database; then 바꾸기 may be pressed.
tray_probe pick 2 >/dev/null || fail "the second line could not be chosen"
may_press() { [ "$(tray_probe enabled "$1")" = 1 ]; }
wait_until 5 may_press restore || fail "복원 may not be pressed with a line chosen"
tray_probe press restore >/dev/null || fail "복원 was not pressed"
restored="$drive_c/vorun/vorundb_restored_$older.fdb"
wait_until 120 test -f "$restored" || fail "nothing restored: $(ls "$drive_c/vorun"); $(tray_probe stage)"
wait_until 30 may_press swap || fail "바꾸기 may not be pressed: $(tray_probe stage)"
screenshot restored
[ "$(rows_of "$live")" = "300 손님 1" ] || fail "the live database changed before 바꾸기"

# 바꾸기: the older database is the live one, the one it replaced kept beside it.
tray_probe press swap >/dev/null || fail "바꾸기 was not pressed"
kept() { ls "$drive_c/vorun" | grep -E '^vorundb_before_[0-9]{10}\.fdb$'; }
wait_until 60 kept >/dev/null || fail "no database kept: $(ls "$drive_c/vorun"); $(tray_probe stage)"
wait_until 10 test ! -f "$restored" || fail "the restored database stays under its own name"
[ "$(rows_of "$live")" = "120 예전 손님 1" ] || fail "the live database holds: $(rows_of "$live")"
[ "$(rows_of "$drive_c/vorun/$(kept)")" = "$before_rows" ] || fail "the kept database holds: $(rows_of "$drive_c/vorun/$(kept)")"
titled "복원실패" && fail "a 복원실패 box: $(tray_probe stage)"
tray_probe press close >/dev/null || fail "닫기 was not pressed"
restore_gone() { ! tray_probe restore >/dev/null; }
wait_until 10 restore_gone || fail "the restore window stays after 닫기"
echo "restored and swapped in: $older ($(kept))"

# A right double-click brings the window back and opens no menu.
icon=$(tray_icon) || fail "no tray icon"
read -r _ _ _ h < <(geometry "$icon")
click_in "$icon" 10 $((h - 5)) 3 2
wait_until 10 mapped "$win" || fail "a right double-click does not bring the window back"
sleep 1.5
tray_probe menu >/dev/null && fail "a menu opened on a right double-click"

# Its "지금백업" is reported: the start, then the success with the archive's name, one run id.
click_in "$win" 317 162
start=$(reported 2)
end=$(reported 3)
[[ $start == /ping/e2e-check/start\?rid=* ]] || fail "the start went to $start"
[ "$end" = "/ping/e2e-check?rid=${start#*rid=}" ] || fail "the end went to $end, after $start"
grep -qE '^백업 파일: [0-9]{10} vorundb\.zip \(' "$reports/requests/3/body" || fail "the report says: $(cat "$reports/requests/3/body")"

stop_program_with_x "$win"
echo "ok ($(($(now_ms) - t0)) ms)"
