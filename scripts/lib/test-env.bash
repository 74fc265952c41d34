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

# Starts a Firebird server on 127.0.0.1 unless one listens there already, its output to the file
# $1. server_pid is the process started, empty when none was: the caller stops it.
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
  "${runas[@]}" env -u FIREBIRD_LOCK /usr/sbin/firebird </dev/null >"$1" 2>&1 &
  # shellcheck disable=SC2034 # read by the caller
  server_pid=$!
  for _ in $(seq 1 100); do listening && return 0; sleep 0.1; done
  echo "the Firebird server did not start; it said:" >&2
  cat "$1" >&2
  return 1
}
