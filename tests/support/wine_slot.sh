#!/usr/bin/env bash
# ctest's way into Wine for the Windows suites: runs a test program in a Wine slot (a prefix of its
# own, with its own X display and desktop). scripts/test-windows makes the slots, writes each one's
# environment to $VORUN_WINE_SLOTS/<id>.env and runs as many tests at a time as there are slots;
# each test takes the first slot no other holds: a lock on <id>.claim, held by this script alone
# (the program it runs does not inherit it) until it ends, however it ends. Without
# VORUN_WINE_SLOTS (ctest run by hand), the program runs in the caller's environment.
#   wine_slot.sh <wine> <program> [arguments...]
set -u
claim=
if [ -n "${VORUN_WINE_SLOTS:-}" ]; then
  until [ -n "$claim" ]; do
    for env in "$VORUN_WINE_SLOTS"/*.env; do
      [ -e "$env" ] || { echo "wine_slot: no slots in $VORUN_WINE_SLOTS" >&2; exit 125; }
      slot=$(basename "$env" .env)
      exec {fd}>"$VORUN_WINE_SLOTS/$slot.claim"
      if flock -n "$fd"; then
        claim=$fd
        break
      fi
      exec {fd}>&-
    done
    [ -n "$claim" ] || sleep 0.1
  done
  # shellcheck source=/dev/null # written by scripts/test-windows
  . "$VORUN_WINE_SLOTS/$slot.env" || { echo "wine_slot: no environment for slot '$slot'" >&2; exit 125; }
fi

# The embedded engine in the program keeps its lock tables in a folder of its own, removed when the
# program ends: the engine shares them with every process that uses the same folder, and a process
# that ends inside one (Wine ends a program's threads wherever they are) can leave it locked for
# every later engine there.
lock=$(mktemp -d "${TMPDIR:-/tmp}/vorun-fblock-XXXXXX")
export FIREBIRD_LOCK=$lock
# A test program writes its first line before it runs a test: a program that ends in failure
# without a word never ran, and the reason is Wine's, not the test's. That is said plainly.
log=$(mktemp "${TMPDIR:-/tmp}/wine-slot.XXXXXX")
trap 'rm -rf "$log" "$lock"' EXIT
if [ -n "$claim" ]; then
  "$@" {claim}>&- 2>&1 | tee "$log" {claim}>&-
  status=${PIPESTATUS[0]}
else
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
fi
if [ "$status" -ne 0 ] && [ ! -s "$log" ]; then
  echo "wine_slot: Wine ended $(basename "${2:-$1}") with status $status before it wrote anything: Wine did not start" \
    "it (prefix ${WINEPREFIX:-default}, display ${DISPLAY:-none})"
fi
exit "$status"
