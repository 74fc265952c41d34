# Shared by the end-to-end scripts (sourced, not run by ctest): a private X server with a tray
# host, a demo installation in temporary folders, the built program started on them, and small
# helpers to look at its windows from outside.
#   source common.bash <path of vorun_backup>
set -euo pipefail

exe=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
test_name=$(basename "$0" .sh)
# Screenshots go to the build folder (the executable lives in <build>/src/view_qt).
artefacts="$(dirname "$exe")/../../e2e-artefacts"
mkdir -p "$artefacts"
artefacts=$(cd "$artefacts" && pwd)

work=$(mktemp -d /tmp/vorun-e2e-XXXXXX)
root="$work/drives"
app="$work/app"
mkdir -p "$work/run"
chmod 700 "$work/run"
# The embedded engine's lock tables, of this script's tools and of the program, in a folder of the
# script's own: the scripts run beside each other and beside the suites.
export FIREBIRD_LOCK=$work/firebird-lock
mkdir -p "$FIREBIRD_LOCK"

tray_owner=vorun_backup
window_wait=20
needed_tools=isql-fb
tools_hint="scripts/lib/install-packages linux"
source "$here/desk.bash"

cleanup() {
  local status=$?
  stop_all
  if [ $status -ne 0 ] && [ -f "$work/program.log" ]; then
    echo "--- program output ---" >&2
    cat "$work/program.log" >&2
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

# demo_install: the store database on drive c, the app folder with s.ini and the program.
demo_install() {
  "$repo/scripts/lib/demo-install" "$root" "$app" "$exe" >/dev/null
}

program_pid=""
start_program() {
  # No session bus: the tray icon uses the X11 tray protocol that trayer hosts.
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" VORUN_DRIVES="$root" \
    "$app/vorun_backup" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}
