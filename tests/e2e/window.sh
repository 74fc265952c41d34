# The real window under Xvfb with trayer as the tray: size and place, a second start, a backup
# by "지금백업", hiding to the tray by "_", coming back by a double-click, the end by "X".
source "$(dirname "$0")/common.bash" "$1"

start_x
demo_install
start_program
await_window
sleep 0.5  # let it draw before the first screenshot

check_size_and_place "$win"
read -r x y _ _ < <(geometry "$win")  # where the window must come back from the tray
[ "$(xdotool getwindowname "$win")" = "(주)Vorun 백업 유틸리티" ] || fail "title $(xdotool getwindowname "$win")"
no_tray_icon || fail "a tray icon while the window is shown"
screenshot window "$win"

# A second start ends at once with code 0 and shows nothing.
code=0
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" VORUN_DRIVES="$root" timeout 10 "$app/vorun_backup" || code=$?
[ "$code" -eq 0 ] || fail "second start: exit code $code"
[ "$(xdotool search --name '^\(주\)Vorun 백업 유틸리티$' | wc -l)" -eq 1 ] || fail "a second window"

# "지금백업" (280,150 75x25): one archive named after the minute of the run, no failure box.
archives() { ls "$root/c/VORUN_BACKUP" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }
click_in "$win" 317 162
wait_until 120 archives >/dev/null || fail "no archive in $root/c/VORUN_BACKUP: $(ls -la "$root/c/VORUN_BACKUP" 2>&1)"
archive="$root/c/VORUN_BACKUP/$(archives | sed -n 1p)"
unzip -tq "$archive" >/dev/null || fail "archive $archive does not test whole"
unzip -Z1 "$archive" | grep -qE '^[0-9]{10} vorundb\.fbk$' || fail "entry $(unzip -Z1 "$archive")"
sleep 0.5
titled "압축실패" && fail "a 압축실패 box"
[ "$(ls "$root/c/VORUN_BACKUP" | wc -l)" -eq 1 ] || fail "left behind: $(ls "$root/c/VORUN_BACKUP")"
[ ! -e "$root/c/vorun/vorundb_tmp.fdb" ] || fail "the temporary copy remains"
screenshot after-backup "$win"

# "_" (391,1 34x34): the window goes, the icon comes into the tray with its balloon.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 0.5
screenshot tray 400x160+880+864

# A double-click on the icon: the window comes back at its place, the icon goes.
tray_double_click 10 10 || fail "the window does not come back on a double-click"
wait_until 10 no_tray_icon || fail "the icon stays after the double-click"
read -r x2 y2 _ _ < <(geometry "$win")
[ "$x2 $y2" = "$x $y" ] || fail "the window came back at $x2,$y2, not $x,$y"

# The same with the right button; a single right click opens the icon's menu instead (once the
# double-click interval has passed), which Escape closes.
click_in "$win" 408 18
wait_until 10 tray_icon >/dev/null || fail "no tray icon after the second _"
# The menu is a top-level popup of the program, taller than a tool tip line.
menus() { tall_windows $(xdotool search --onlyvisible --class vorun_backup 2>/dev/null | grep -vx "$win"); }
menu_open() { [ "$(menus)" -ge 1 ]; }
menu_closed() { [ "$(menus)" -eq 0 ]; }
click_in "$(tray_icon)" 10 10 3
sleep 1
unmapped "$win" || fail "a single right click brought the window back"
menu_open || fail "no menu after a single right click"
xdotool key Escape
wait_until 5 menu_closed || fail "the menu stays after Escape"
click_in "$(tray_icon)" 10 10 3 2
wait_until 10 mapped "$win" || fail "a right double-click does not bring the window back"

stop_program_with_x "$win"
no_tray_icon || fail "the icon stays after the program ended"
echo "ok"
