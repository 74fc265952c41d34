# The desktop side shared by the end-to-end scripts of both editions (sourced by common.bash and
# windows_common.bash, which set work, artefacts and test_name first): a private X server with a
# tray host, process handling, and small helpers to look at the program's windows from outside.
# The sourcing file also sets:
#   tray_owner    the name of the client whose icon window trayer's panel holds
#   window_wait   how long the main window may take to come up, in seconds
#   needed_tools  what start_x checks for besides the X tools, and tools_hint what installs them

# A child that has exited stays a zombie until waited for.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}
ended() { ! alive "$1"; }

pids=()
# stop_pid <pid>: TERM, then KILL if it is still there after 5 s (a process that hangs must not
# hold the test up).
stop_pid() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    alive "$1" || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# stop_all: what the script started, the last first.
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${pids[i]}"
  done
}

fail() {
  echo "FAIL ($test_name): $*" >&2
  exit 1
}

# wait_until <seconds> <command...>: polls every 50 ms. Timed in milliseconds: bash's SECONDS
# steps at the clock's whole seconds, so a limit of 1 could end just after the start.
wait_until() {
  local limit=$1
  shift
  local end=$(($(clock_ms) + limit * 1000))
  until "$@"; do
    [ "$(clock_ms)" -ge $end ] && return 1
    sleep 0.05
  done
}
clock_ms() { local t=${EPOCHREALTIME//[!0-9]/}; echo $((10#$t / 1000)); }

# A private X server on a free display, and trayer as the tray host. The server must not reset
# when its last client leaves (the probe below is one), or the next client can miss it.
start_x() {
  for tool in Xvfb trayer xdotool xwininfo import convert $needed_tools; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run $tools_hint"
  done
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_until 10 xwininfo -root >/dev/null 2>&1 || fail "no X server at $DISPLAY"

  start_tray_host
}

start_tray_host() {
  trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
    --tint 0x404040 >>"$work/trayer.log" 2>&1 &
  tray_host_pid=$!
  pids+=("$tray_host_pid")
  wait_until 10 tray_panel >/dev/null || fail "trayer did not start: $(cat "$work/trayer.log")"
}

# restart_tray_host: the tray host ends and starts anew, as a desktop's panel restarts: the icons
# are docked again.
restart_tray_host() {
  stop_pid "$tray_host_pid"
  wait_until 10 bash -c '! xdotool search --name "^panel\$" 2>/dev/null | grep -q .' || true
  start_tray_host
}

tray_panel() { xdotool search --name '^panel$' 2>/dev/null | sed -n 1p | grep .; }

# The program's main window (its caption names it).
main_window() { xdotool search --name '^\(주\)Vorun 백업 유틸리티$' 2>/dev/null | sed -n 1p | grep .; }
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { ! mapped "$1"; }
# await_window: waits until the program's window is shown; sets win to its id.
await_window() {
  wait_until "$window_wait" main_window >/dev/null || fail "no main window"
  win=$(main_window)
  wait_until 10 mapped "$win" || fail "the window is not shown"
}
# check_size_and_place <window>: 460 x 449, centred on the screen (the work area, without a window
# manager).
check_size_and_place() {
  local sw sh x y w h
  read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  read -r x y w h < <(geometry "$1")
  [ "$w" -eq 460 ] && [ "$h" -eq 449 ] || fail "size ${w}x${h}"
  [ $(((sw - w) / 2 - x)) -ge -1 ] && [ $(((sw - w) / 2 - x)) -le 1 ] || fail "x $x on a screen $sw wide"
  [ $(((sh - h) / 2 - y)) -ge -1 ] && [ $(((sh - h) / 2 - y)) -le 1 ] || fail "y $y on a screen $sh high"
}
# The program's icon window inside trayer's panel, if any.
tray_icon() {
  local panel
  panel=$(tray_panel) || return 1
  xwininfo -tree -id "$panel" | awk -v owner="\"$tray_owner\"" 'index($0, owner) && !found {print $1; found = 1}' | grep .
}
no_tray_icon() { ! tray_icon >/dev/null; }

# badge_pixels <colour>: how many pixels of the tray icon have about that colour.
badge_pixels() {
  local icon x y w h
  icon=$(tray_icon) || { echo 0; return; }
  read -r x y w h < <(geometry "$icon")
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage -alpha off -fuzz 12% \
    -fill magenta -opaque "$1" -fill black +opaque magenta -fill white -opaque magenta \
    -format '%[fx:round(mean*w*h)]' info:
}
has_badge() { [ "$(badge_pixels "$1")" -ge 6 ]; }
green='rgb(46,160,67)'
red='rgb(214,40,40)'

# hover_tray <name> <W>x<H>+<X>+<Y>: the pointer rests on the icon until its tool tip shows (one
# more tip-sized pop-up than before: a balloon may still stand); a screenshot of that region. The
# sourcing file says what counts as a pop-up (tips_shown).
hover_tray() {
  local icon x y w h before
  icon=$(tray_icon) || fail "no tray icon"
  read -r x y w h < <(geometry "$icon")
  before=$(tips_shown)
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.3
  xdotool mousemove $((x + w / 2 + 1)) $((y + h / 2))
  wait_until 10 more_tips_than "$before" || fail "no tool tip over the tray icon"
  sleep 0.5
  screenshot "$1" "$2"
  xdotool mousemove 10 10
}
more_tips_than() { [ "$(tips_shown)" -gt "$1" ]; }
# tall_windows <id...>: how many of them are taller than a tray icon.
tall_windows() {
  local id n=0
  for id in "$@"; do
    [ "$(xwininfo -id "$id" | awk '/Height:/ {print $NF}')" -gt 40 ] && n=$((n + 1))
  done
  echo $n
}

# tray_double_click <x> <y>: a left double-click at x,y of the tray icon until the program's window
# ($win) shows again, three tries of 5 s each: on a busy machine the two clicks can reach the
# program too far apart to make a double-click, and two single left clicks leave everything as it
# was. Fails when the window did not come back.
tray_double_click() {
  local try
  for try in 1 2 3; do
    click_in "$(tray_icon)" "$1" "$2" 1 2
    wait_until 5 mapped "$win" && return 0
  done
  return 1
}

# A top-level window with exactly this title (a message box).
titled() { xdotool search --name "^$1\$" 2>/dev/null | grep -q .; }

# geometry <window>: "x y width height"
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# click_in <window> <x> <y> [button] [repeat]
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click --repeat "${5:-1}" --delay 80 "${4:-1}"
}

# screenshot <name> [<window> | <W>x<H>+<X>+<Y>]: the screen, cropped to the window or region.
screenshot() {
  local file="$artefacts/$test_name-$1.png" x y w h
  import -window root "$work/screen.png"
  if [[ ${2:-} == *x*+*+* ]]; then
    convert "$work/screen.png" -crop "$2" +repage "$file"
  elif [ -n "${2:-}" ]; then
    read -r x y w h < <(geometry "$2")
    convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$file"
  else
    cp "$work/screen.png" "$file"
  fi
  echo "screenshot: $file"
}

# await_exit <what>: the program ends with code 0.
await_exit() {
  wait_until 20 ended "$program_pid" || fail "the program did not end after $1"
  local code=0
  wait "$program_pid" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code after $1"
}

# stop_program_with_x <window>: the "X" label; the program must end with code 0.
stop_program_with_x() {
  click_in "$1" 442 18
  await_exit "X"
}

# make_big_database <file>: a store database of some 400 MB (900 000 orders, a backup run of
# several seconds), made with this machine's embedded engine; what isql says goes to
# $work/big.log, and the status tells whether it was made.
make_big_database() {
  local db=$1 sql="$work/big.sql"
  mkdir -p "$(dirname "$db")"
  cat >"$sql" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;
CREATE TABLE ORDERS (
  ID INTEGER NOT NULL PRIMARY KEY,
  ORDERED_AT TIMESTAMP NOT NULL,
  CUSTOMER VARCHAR(60) NOT NULL,
  ITEM VARCHAR(60) NOT NULL,
  QTY INTEGER NOT NULL,
  AMOUNT NUMERIC(12,2) NOT NULL,
  NOTE VARCHAR(400) NOT NULL
);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 900000) DO BEGIN
    INSERT INTO ORDERS VALUES (:I, DATEADD(-:I * 37 MINUTE TO TIMESTAMP '2024-01-15 21:00:00'),
      '손님 ' || :I, '메뉴 ' || MOD(:I, 17), MOD(:I, 4) + 1, (MOD(:I, 4) + 1) * 8500,
      LPAD(:I * 7919, 300, UUID_TO_CHAR(GEN_UUID())));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
  env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -i "$sql" >"$work/big.log" 2>&1
}

# ring_picture: a digest of the busy ring's pixels in the program's window ($win), to tell its
# pictures apart.
ring_picture() {
  local x y
  read -r x y _ _ < <(geometry "$win")
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "60x60+$((x + 190))+$((y + 228))" +repage -depth 8 rgb:- | md5sum | cut -c1-32
}

# box_stands_while_the_trial_runs <drive c folder> <health record>: in the program's window, early
# in a minute, a good run by "지금백업" (the archive the trial will restore), then a run that fails
# for its missing database with its 압축실패 box, which nobody closes: the failure is recorded while
# the box stands, and the day's trial restore runs meanwhile. The database is back after it.
box_stands_while_the_trial_runs() {
  local c=$1 record=$2
  # Early in a minute, once the program has seen it begin: both runs are over, and the box stands,
  # before the next one begins.
  while second=$(date +%-S); [ "$second" -lt 3 ] || [ "$second" -ge 15 ]; do sleep 0.5; done
  # "지금백업" (280,150 75x25).
  click_in "$win" 317 162
  wait_until 60 bash -c "ls '$c/VORUN_BACKUP' 2>/dev/null | grep -qE '^[0-9]{10} vorundb\.zip\$'" ||
    fail "no archive in $c/VORUN_BACKUP: $(ls -la "$c/VORUN_BACKUP" 2>&1)"
  wait_until 10 grep -q '^GOOD_ARCHIVE=' "$record" || fail "no record of the good run"
  mv "$c/vorun/vorundb.fdb" "$c/vorun/vorundb.fdb.away"
  click_in "$win" 317 162
  wait_until 30 titled "압축실패" || fail "no 압축실패 box for the missing database"
  wait_until 5 grep -q '^FAILURE_REASON=' "$record" || fail "the failure is not recorded while its box stands"
  grep -q '^TRIAL_' "$record" && fail "a trial restore before the box stood"
  mv "$c/vorun/vorundb.fdb.away" "$c/vorun/vorundb.fdb"
  wait_until 90 grep -q '^TRIAL_PASSED=1' "$record" || fail "no trial restore while the box stood: $(cat "$record")"
  titled "압축실패" || fail "the box went by itself"
  screenshot box-standing
}
