# Sourced by scripts/test, scripts/test-windows and the Windows end-to-end scripts, once what they
# install is there: what they all give the tests and the tools the tests run, and the Firebird
# server on 127.0.0.1 they test against.

# Some tests name files beyond ASCII: the tools they run (isql-fb, gbak) and the server started
# here take names in the locale's encoding, and a build machine's environment may set none.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

# The service password of this installation (the client library's own convention).
if [ -z "${ISC_PASSWORD:-}" ] && [ -r /etc/firebird/3.0/SYSDBA.password ]; then
  ISC_PASSWORD=$(. /etc/firebird/3.0/SYSDBA.password && echo "$ISC_PASSWORD")
fi
export ISC_PASSWORD

listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

firebird_restart_mark="test-env: the Firebird server ended"
# firebird_server_restarts <log>: how often the server started by start_firebird_server ended.
firebird_server_restarts() { grep -c "^$firebird_restart_mark" "$1" 2>/dev/null || true; }

# Starts a Firebird server on 127.0.0.1 unless one listens there already, its output to the file
# $1. server_pid is the process started, empty when none was: the caller stops it (a TERM ends the
# server with it). The engine has been seen to end on a segmentation fault under the suites' load:
# a server that ends is started again, and says so in $1 (see firebird_server_restarts), so that
# one crash of Firebird's fails the tests it cut off and not every later one.
start_firebird_server() {
  server_pid=""
  listening && return 0
  # Run it as the packaged service does, as the firebird user when there is one.
  local runas=()
  if [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then
    install -d -o firebird -g firebird /run/firebird3.0
    runas=(runuser -u firebird --)
  fi
  # No terminal for it: gbak inside the server asks questions on stdin when a backup file is cut.
  # Its lock tables where the packaged service keeps them, whatever folder the caller's own tools
  # were given.
  : >"$1"
  (
    child="" ends=0
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null; wait 2>/dev/null; exit 0' TERM INT
    # (Not for ever: a server that cannot start at all is the caller's failure to tell.)
    while [ $ends -lt 10 ]; do
      "${runas[@]}" env -u FIREBIRD_LOCK /usr/sbin/firebird </dev/null >>"$1" 2>&1 &
      child=$!
      status=0
      wait "$child" || status=$?
      ends=$((ends + 1))
      echo "$firebird_restart_mark (status $status) at $(date +%T): started again" >>"$1"
      sleep 0.5
    done
  ) &
  # shellcheck disable=SC2034 # read by the caller
  server_pid=$!
  for _ in $(seq 1 100); do listening && return 0; sleep 0.1; done
  echo "the Firebird server did not start; it said:" >&2
  cat "$1" >&2
  return 1
}
