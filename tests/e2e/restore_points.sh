# The restore window on the store profile (embedded engine): an archive of yesterday made from a
# database of other rows lies in the backup folder, "지금백업" adds today's. From the tray icon's
# menu (the main window in the tray) "보관본에서 복원..." opens the window; the second row
# (yesterday's) chosen by a click and the arrow key, 복원 brings it back beside the live database as
# vorundb_restored_<its stamp>.fdb, and 바꾸기 puts it in the live one's place, the old file kept as
# vorundb_before_<now>.fdb: the live database then holds yesterday's rows, the kept one today's.
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nCU=0\r\n' >"$app/s.ini"
demo_install  # keeps this s.ini; vorundb.fdb with 300 orders
c="$root/c"
backups="$c/VORUN_BACKUP"

# count_orders <database>: its orders, read with the embedded engine (fails while another process
# holds the database).
count_orders() {
  printf 'SELECT COUNT(*) FROM ORDERS;\n' | env -u ISC_USER -u ISC_PASSWORD isql-fb -q "$1" 2>/dev/null |
    awk 'NF {n=$1} END {if (n ~ /^[0-9]+$/) print n; else exit 1}'
}

# Yesterday's archive, of a database with 120 orders, packed as a run packs one.
old_stamp=$(date -d '1 day ago' +%y%m%d%H%M)
mkdir -p "$work/old" "$backups"
cat >"$work/old.sql" <<SQL
CREATE DATABASE '$work/old/vorundb.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE ORDERS (
  ID INTEGER NOT NULL PRIMARY KEY,
  ORDERED_AT TIMESTAMP NOT NULL,
  CUSTOMER VARCHAR(60) NOT NULL,
  ITEM VARCHAR(60) NOT NULL,
  QTY INTEGER NOT NULL,
  AMOUNT NUMERIC(12,2) NOT NULL
);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 120) DO BEGIN
    INSERT INTO ORDERS VALUES (:I, TIMESTAMP '2024-01-14 12:00:00', '어제 손님 ' || :I, '메뉴', 1, 8500);
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -i "$work/old.sql" >"$work/old.log" 2>&1 ||
  fail "isql could not make the older database: $(cat "$work/old.log")"
env -u ISC_USER -u ISC_PASSWORD gbak -b "$work/old/vorundb.fdb" "$work/old/$old_stamp vorundb.fbk" ||
  fail "gbak could not back the older database up"
python3 - "$work/old/$old_stamp vorundb.fbk" "$backups/$old_stamp vorundb.zip" <<'PY'
import os, sys, zipfile
source, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(source, os.path.basename(source))
PY

start_program
await_window
sleep 0.5

# "지금백업" (280,150 75x25): today's archive.
todays() { ls "$backups" | grep -E '^[0-9]{10} vorundb\.zip$' | grep -v "^$old_stamp "; }
click_in "$win" 317 162
wait_until 120 todays >/dev/null || fail "no archive of today: $(ls -la "$backups")"
titled "압축실패" && fail "a 압축실패 box"

# "_" (391,1 34x34): into the tray. Its balloon goes at a click on it.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
# The program's shown windows taller than a tray icon, besides the main window: the balloon, the
# menu, the restore window.
popups() {
  local id
  for id in $(xdotool search --onlyvisible --class vorun_backup 2>/dev/null | grep -vx "$win"); do
    [ "$(tall_windows "$id")" -ge 1 ] && echo "$id"
  done
  return 0
}
no_popups() { [ -z "$(popups)" ]; }
some_popup() { [ -n "$(popups)" ]; }
wait_until 10 some_popup || fail "no balloon after _"
click_in "$(popups | sed -n 1p)" 30 20
wait_until 5 no_popups || fail "the balloon stays after a click on it"

# The tray icon's menu by a right click; the enabled items with no second destination and no
# report address: the picker, the report address, 보관본에서 복원..., 도움말.
click_in "$(tray_icon)" 10 10 3
wait_until 5 some_popup || fail "no menu after a right click"
sleep 0.3
screenshot menu
xdotool key Down Down Down Return
points_window() { xdotool search --name '^보관본에서 복원$' 2>/dev/null | sed -n 1p | grep .; }
wait_until 10 points_window >/dev/null || fail "no restore window after the menu's third item"
points=$(points_window)
wait_until 10 mapped "$points" || fail "the restore window is not shown"
mapped "$win" && fail "the main window came back with the restore window"
read -r _ _ pw ph < <(geometry "$points")
[ "$pw" -eq 480 ] && [ "$ph" -eq 372 ] || fail "the restore window is ${pw}x${ph}"

# button_picture <x>: a digest of the pixels of the button at x in the bottom row (y 334, 90x27).
button_picture() {
  local x y
  read -r x y _ _ < <(geometry "$points")
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "90x27+$((x + $1))+$((y + 334))" +repage -depth 8 rgb:- | md5sum | cut -c1-32
}
picture_differs() { [ "$(button_picture "$1")" != "$2" ]; }
picture_is() { [ "$(button_picture "$1")" = "$2" ]; }
xdotool mousemove 5 5
sleep 0.3
swap_disabled=$(button_picture 108)

# The list (12,34 456x196) read in the background: the first row at its top, then the arrow key to
# the second, yesterday's.
sleep 0.5
click_in "$points" 120 44
xdotool key Down
xdotool mousemove 5 5
screenshot chosen "$points"

# 복원 (12,334): the job; 바꾸기 (108,334) enabled once it is over.
click_in "$points" 57 347
xdotool mousemove 5 5
restored="$c/vorun/vorundb_restored_$old_stamp.fdb"
wait_until 120 test -e "$restored" || fail "no $(basename "$restored"): $(ls "$c/vorun")"
wait_until 30 picture_differs 108 "$swap_disabled" || fail "바꾸기 stays disabled after the restore"
titled "복원실패" && fail "a 복원실패 box after the restore"
[ "$(ls "$c/vorun" | grep -c '_restored_')" -eq 1 ] || fail "more than one restored file: $(ls "$c/vorun")"
screenshot restored "$points"

# 바꾸기: the restored database in the live one's place; the button disabled again once it is over.
start_stamp=$(date +%y%m%d%H%M)
click_in "$points" 153 347
xdotool mousemove 5 5
kept_file() { ls "$c/vorun" | grep -E '^vorundb_before_[0-9]{10}\.fdb$'; }
wait_until 60 kept_file >/dev/null || fail "no vorundb_before_<stamp>.fdb: $(ls "$c/vorun")"
wait_until 60 picture_is 108 "$swap_disabled" || fail "바꾸기 stays enabled after the swap"
titled "복원실패" && fail "a 복원실패 box after the swap"
kept=$(kept_file)
stamp=${kept#vorundb_before_}
stamp=${stamp%.fdb}
[ "$stamp" -ge "$start_stamp" ] && [ "$stamp" -le "$(date +%y%m%d%H%M)" ] || fail "kept as $kept, the swap began at $start_stamp"
test -e "$restored" && fail "the restored file is still there beside the live one"
screenshot swapped "$points"

wait_until 20 count_orders "$c/vorun/vorundb.fdb" >/dev/null || fail "the live database cannot be read"
live_rows=$(count_orders "$c/vorun/vorundb.fdb")
[ "$live_rows" = 120 ] || fail "the live database holds $live_rows orders, not yesterday's 120"
kept_rows=$(count_orders "$c/vorun/$kept") || fail "the kept database cannot be read"
[ "$kept_rows" = 300 ] || fail "the kept database holds $kept_rows orders, not the 300 before"

# 닫기 (378,334): the window goes; the program goes on in the tray.
click_in "$points" 423 347
wait_until 10 unmapped "$points" || fail "the restore window stays after 닫기"
alive "$program_pid" || fail "the program ended with the restore window"
tray_double_click 10 10 || fail "the window does not come back"
sleep 0.5
screenshot window "$win"
titled "복원실패" && fail "a 복원실패 box"
stop_program_with_x "$win"
echo "ok"
