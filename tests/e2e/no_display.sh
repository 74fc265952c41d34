# Started where there is no screen (no DISPLAY or WAYLAND_DISPLAY, or an X server that is not
# there), the program says so in one line on stderr and ends with code 0 instead of aborting.
source "$(dirname "$0")/common.bash" "$1"

demo_install

run_without_screen() {
  local code=0
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS "$@" XDG_RUNTIME_DIR="$work/run" \
    VORUN_DRIVES="$root" timeout 30 "$app/vorun_backup" >"$work/out.log" 2>"$work/err.log" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code ($(cat "$work/err.log"))"
  [ "$(wc -l <"$work/err.log")" -eq 1 ] || fail "not one line on stderr: $(cat "$work/err.log")"
  grep -q '화면을 열 수 없어 종료합니다' "$work/err.log" || fail "no clear line: $(cat "$work/err.log")"
}

run_without_screen -u DISPLAY
# :97 names an X server that nobody runs here.
run_without_screen DISPLAY=:97
echo "ok"
