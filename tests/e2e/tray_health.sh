# The tray's health as the user sees it: after a good "지금백업" the tray icon carries the green
# badge and its tool tip tells the archive; within a minute the trial restore of that archive
# passes (its scratch folder gone again); after a run whose database is missing the icon carries the
# red badge and the tool tip the failure. Screenshots of the icon with its tool tip.
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n' >"$app/s.ini"
demo_install  # keeps this s.ini
# The program's temporary folder, to see that the trial restore leaves nothing there.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
record="$app/backup_health.ini"

start_program
await_window
sleep 0.5

# Qt's tool tip is a small top-level window of the program that is mapped while it shows.
tips_shown() { tall_windows $(xdotool search --onlyvisible --class vorun_backup 2>/dev/null | grep -vx "$win"); }

# A good run by "지금백업" (280,150 75x25).
archives() { ls "$root/c/VORUN_BACKUP" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }
click_in "$win" 317 162
wait_until 120 archives >/dev/null || fail "no archive"
wait_until 20 grep -q '^GOOD_ARCHIVE=' "$record" || fail "no record of the good run: $(cat "$record" 2>&1)"
archive=$(archives | sed -n 1p)
# (a backslash in a value is written doubled)
grep -qF "GOOD_ARCHIVE=c:\\\\VORUN_BACKUP\\\\$archive" "$record" || fail "the record names another archive: $(cat "$record")"
titled "압축실패" && fail "a 압축실패 box after a good run"

# Within the next clock minute the trial restore proves that archive.
wait_until 90 grep -q '^TRIAL_PASSED=' "$record" || fail "no trial restore within a minute and a half"
grep -q '^TRIAL_PASSED=1' "$record" || fail "the trial restore failed: $(cat "$record")"
[ -z "$(ls -A "$work/tmp")" ] || fail "the trial left in the temporary folder: $(ls -A "$work/tmp")"
[ ! -e "$app/rorodidi.fdb" ] || fail "the trial made rorodidi.fdb"

# "_" (391,1 34x34): into the tray, with the good badge.
click_in "$win" 408 18
wait_until 10 unmapped "$win" || fail "the window stays after _"
wait_until 10 tray_icon >/dev/null || fail "no tray icon after _"
sleep 12  # the start balloon goes by before the tool tip is looked at
wait_until 10 has_badge "$green" || fail "the icon has no green badge after a good run ($(badge_pixels "$green") px)"
has_badge "$red" && fail "a red badge after a good run"
hover_tray good-tooltip 1280x260+0+764

# Back to the window; the database goes missing; the next run fails with its box.
tray_double_click 10 10 || fail "the window does not come back"
mv "$root/c/vorun/vorundb.fdb" "$root/c/vorun/vorundb.fdb.away"
click_in "$win" 317 162
wait_until 60 titled "압축실패" || fail "no 압축실패 box for the missing database"
box=$(xdotool search --name '^압축실패$' | sed -n 1p)
screenshot failure-box "$box"
xdotool mousemove --window "$box" 20 20 key Return
wait_until 10 bash -c "! xdotool search --name '^압축실패\$' | grep -q ." || fail "the box does not close on Enter"
wait_until 10 grep -q '^FAILURE_REASON=' "$record" || fail "no record of the failure: $(cat "$record")"

click_in "$win" 408 18
wait_until 10 tray_icon >/dev/null || fail "no tray icon after the second _"
sleep 12
wait_until 10 has_badge "$red" || fail "the icon has no red badge after a failed run ($(badge_pixels "$red") px)"
has_badge "$green" && fail "a green badge after a failed run"
hover_tray failed-tooltip 1280x260+0+764

mv "$root/c/vorun/vorundb.fdb.away" "$root/c/vorun/vorundb.fdb"
tray_double_click 10 10 || fail "the window does not come back"
stop_program_with_x "$win"
echo "ok"
