# Sourced by scripts/test-windows: Wine slots, each a throw-away prefix with its persistent Wine
# server, an X server and a desktop of its own, in which ctest runs one Windows test at a time
# (tests/support/wine_slot.sh); several slots let a leg run its tests side by side.
# The sourcing script sets work (its scratch folder) and exports WINEDEBUG and WINEDLLOVERRIDES.

# True when Wine's desktop process (explorer.exe /desktop) of the prefix $WINEPREFIX runs.
desktop_up() {
  local p
  # (No match is no desktop yet: "|| true" keeps an ERR trap's report out of the list.)
  for p in $(pgrep -f 'explorer\.exe /desktop' || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# start_xvfb <log>: a private X server on a free display; prints its number. The server must not
# reset when its last client leaves. Its process id goes to <log>.pid.
start_xvfb() {
  local log=$1
  : >"$log.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$log.display" >"$log" 2>&1 &
  echo $! >"$log.pid"
  for _ in $(seq 1 200); do [ -s "$log.display" ] && break; sleep 0.1; done
  [ -s "$log.display" ] || { echo "Xvfb did not start: $(cat "$log")" >&2; return 1; }
  head -n1 "$log.display"
}

# make_wine_slot <folder> <wine> <holder.exe> <bridge fbclient.dll> [VAR=value...]: a slot in
# <folder>: the prefix, its Wine server kept up, its X server, a desktop held for the whole run by
# a hidden window of ours (Wine starts its desktop process for the first program that draws and
# ends it a while after the last one has gone: started by a test, it would hold ctest's pipe, and
# with it the test, that long), the bridge's placeholder where the suites look for it. The slot's
# environment, with the extra VAR=value pairs, goes to <folder>.env for wine_slot.sh. Wine's own
# output stays in <folder>/wine.log; a prefix that fails to come up is made once more, and a holder
# whose desktop does not come up is started once more.
make_wine_slot() {
  local dir=$1 wine=$2 holder=$3 bridge=$4
  shift 4
  mkdir -p "$dir"
  (
    set -e
    export WINEPREFIX=$dir/prefix
    for pair in "$@"; do export "${pair?}"; done
    display=$(start_xvfb "$dir/xvfb.log")
    export DISPLAY=":$display"
    # With no window manager on that display, Wine waits for one at every show and hide of a
    # managed window: the suites' windows are left unmanaged. (No pipe of ours on Wine's output:
    # its background processes would hold it open.)
    up() {
      install -d "$WINEPREFIX"
      wineserver -p &&
        "$wine" wineboot -i </dev/null >>"$dir/wine.log" 2>&1 &&
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$dir/wine.log" 2>&1
    }
    if ! up; then
      echo "making the Wine prefix $WINEPREFIX failed; Wine said:"
      cat "$dir/wine.log"
      wineserver -k 2>/dev/null || true
      rm -rf "$WINEPREFIX"
      echo "trying once more"
      up || { echo "making the Wine prefix failed again; Wine said:"; cat "$dir/wine.log"; exit 1; }
    fi
    # A busy machine (above all the 32-bit Wine under QEMU) now and then loses the holder's first
    # start: it is started once more before the slot counts as failed.
    hold() {
      "$wine" "$holder" </dev/null >/dev/null 2>&1 &
      echo $! >"$dir/holder.pid"
      for _ in $(seq 1 600); do desktop_up && return 0; sleep 0.1; done
      return 1
    }
    if ! hold; then
      echo "Wine's desktop did not start in $WINEPREFIX: the holder once more"
      kill "$(cat "$dir/holder.pid")" 2>/dev/null || true
      hold || { echo "Wine's desktop did not start in $WINEPREFIX"; exit 1; }
    fi
    # Wine loads the bridge wherever its placeholder DLL stands; the suites copy it where an
    # installation's fbclient.dll would be. A 32-bit Wine finds no builtin DLL by its name alone:
    # the placeholder also stands where Windows' own search looks, as a client library installed
    # with Firebird would.
    install -d "$WINEPREFIX/drive_c/bridge"
    cp "$bridge" "$WINEPREFIX/drive_c/bridge/fbclient.dll"
    cp "$bridge" "$WINEPREFIX/drive_c/windows/system32/fbclient.dll"
    # What drive c holds now is what each test finds there (tests/support: DriveRoot).
    drive_c=$(cd "$WINEPREFIX/drive_c" && ls -A | paste -sd/)
    {
      printf 'export %q\n' "WINEPREFIX=$WINEPREFIX" "DISPLAY=$DISPLAY" "VORUN_TEST_DOSDEVICES=$WINEPREFIX/dosdevices" \
        "VORUN_TEST_DRIVE_C=$drive_c" \
        'VORUN_TEST_FBCLIENT=C:\bridge\fbclient.dll' "$@"
    } >"$dir.env.new"
    mv "$dir.env.new" "$dir.env"
  )
}

# stop_wine_slot <folder>: its Wine server with every process of the prefix, its X server.
stop_wine_slot() {
  local dir=$1 pid
  [ -d "$dir/prefix" ] && WINEPREFIX=$dir/prefix wineserver -k 2>/dev/null || true
  for pid in "$dir/holder.pid" "$dir/xvfb.log.pid"; do
    [ -s "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
  done
}

