# Shared by the end-to-end scripts (sourced, not run by ctest): a private X server with a tray
# host, a demo installation in temporary folders, the built program started on them, and small
# helpers to look at its windows from outside.
#   source common.bash <path of vorun_backup>
set -euo pipefail

exe=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
test_name=$(basename "$0" .sh)
# Screenshots go to the build folder (the executable lives in <build>/src).
artefacts="$(dirname "$exe")/../e2e-artefacts"
mkdir -p "$artefacts"
artefacts=$(cd "$artefacts" && pwd)

work=$(mktemp -d /tmp/vorun-e2e-XXXXXX)
root="$work/drives"
app="$work/app"
mkdir -p "$work/run"
chmod 700 "$work/run"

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
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${pids[i]}"
  done
  if [ $status -ne 0 ] && [ -f "$work/program.log" ]; then
    echo "--- program output ---" >&2
    cat "$work/program.log" >&2
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAIL ($test_name): $*" >&2
  exit 1
}

# wait_until <seconds> <command...>: polls every 50 ms.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# A private X server on a free display, and trayer as the tray host. The server must not reset
# when its last client leaves (the probe below is one), or the next client can miss it.
start_x() {
  for tool in Xvfb trayer xdotool xwininfo import convert isql-fb; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps"
  done
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_until 10 xwininfo -root >/dev/null 2>&1 || fail "no X server at $DISPLAY"

  trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
    --tint 0x404040 >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_until 10 tray_panel >/dev/null || fail "trayer did not start: $(cat "$work/trayer.log")"
}

tray_panel() { xdotool search --name '^panel$' 2>/dev/null | sed -n 1p | grep .; }

# demo_install: the store database on drive c, the app folder with s.ini and the program.
demo_install() {
  "$repo/scripts/demo-install" "$root" "$app" "$exe" >/dev/null
}

program_pid=""
start_program() {
  # No session bus: the tray icon uses the X11 tray protocol that trayer hosts.
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" VORUN_DRIVES="$root" \
    "$app/vorun_backup" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# await_window: waits until the program's window is shown; sets win to its id.
await_window() {
  wait_until 20 main_window >/dev/null || fail "no main window"
  win=$(main_window)
  wait_until 10 mapped "$win" || fail "the window is not shown"
}
main_window() { xdotool search --name '^\(주\)Vorun 백업 유틸리티$' 2>/dev/null | sed -n 1p | grep .; }
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { ! mapped "$1"; }
# The program's icon window inside trayer's panel, if any.
tray_icon() {
  local panel
  panel=$(tray_panel) || return 1
  xwininfo -tree -id "$panel" | awk '/"vorun_backup"/ && !found {print $1; found = 1}' | grep .
}
no_tray_icon() { ! tray_icon >/dev/null; }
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

# stop_program_with_x <window>: the "X" label; the program must end with code 0.
stop_program_with_x() {
  click_in "$1" 442 18
  wait_until 20 ended "$program_pid" || fail "the program did not end after X"
  local code=0
  wait "$program_pid" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code after X"
}
