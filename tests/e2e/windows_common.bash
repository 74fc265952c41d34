# Shared by the Windows edition's end-to-end scripts (sourced): a throw-away Wine prefix with this
# machine's Firebird behind the test-only client library bridge, a private X server with a tray
# host, the program installed in the prefix, and small helpers to look at its windows from outside.
#   source windows_common.bash <build folder>
# The build folder is scripts/build-windows' x86_64 folder (it holds the program and the bridge),
# or, with VORUN_WINE32 naming the 32-bit Wine (scripts/lib/setup-wine32's wine32), its i686
# folder configured with that Wine's sysroot (the 32-bit bridge): wine, wineboot and winepath are
# then that Wine's, in a 32-bit prefix.
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
test_name=$(basename "$0" .sh)
exe="$build/src/view_win/vorun_backup.exe"
[ -f "$exe" ] || { echo "FAIL ($test_name): no program at $exe" >&2; exit 1; }
artefacts="$build/e2e-artefacts"
mkdir -p "$artefacts"

# The service password, a UTF-8 character type, and the server's start, as the test scripts have them.
. "$repo/scripts/lib/test-env.bash"

work=$(mktemp -d /tmp/vorun-wine-e2e.XXXXXX)
# The Firebird server runs as its own user and reads and writes inside the prefix: every folder on
# the way must let it through, and what Wine creates must be open to it.
chmod 755 "$work"
umask 000

export WINEDEBUG=-all
export WINEPREFIX=$work/prefix
# No menu entries of the prefix's shortcuts on this machine's desktop, and no offer to install
# Mono or Gecko, which nothing here needs.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# Where Wine finds the bridge's Unix half; its placeholder DLL goes where fbclient.dll would be.
export WINEDLLPATH=$build/tests/winbridge
drive_c=$WINEPREFIX/drive_c

# The embedded engine's lock tables, of this script's tools and of the program, in a folder of the
# script's own: the scripts run beside each other and beside the suites.
export FIREBIRD_LOCK=$work/firebird-lock
install -d "$FIREBIRD_LOCK"
if [ -n "${VORUN_WINE32:-}" ]; then
  # shellcheck source=/dev/null # written by scripts/lib/setup-wine32
  . "$(dirname "$VORUN_WINE32")/env"
  # The i386 engine in Wine's processes keeps its lock tables apart from the host's 64-bit tools:
  # the two lay out what they share in memory differently.
  lock32=$work/firebird-lock32
  install -d "$lock32"
  wine() { FIREBIRD_LOCK=$lock32 "$VORUN_WINE32" "$@"; }
  wineboot() { FIREBIRD_LOCK=$lock32 "$VORUN_WINE32" wineboot "$@"; }
  winepath() { FIREBIRD_LOCK=$lock32 "$VORUN_WINE32" winepath "$@"; }
fi

tray_owner=explorer.exe  # Wine's notification-area icons are windows of its explorer.exe
window_wait=30
needed_tools="isql-fb gbak unzip wine wineserver"
tools_hint="scripts/lib/install-packages windows windows-test"
source "$here/desk.bash"

wine_started=0
cleanup() {
  local status=$?
  [ $wine_started = 1 ] && wineserver -k 2>/dev/null || true
  stop_all
  if [ $status -ne 0 ]; then
    for log in "$work"/program*.log "$work/firebird-server.log"; do
      [ -s "$log" ] && { echo "--- $(basename "$log") ---" >&2; cat "$log" >&2; }
    done
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The persistent Wine server, then a new prefix (no pipe of ours on its output: Wine's background
# processes would hold it open). Wine's own dialogs and the tray balloon draw with the system's
# fonts (Tahoma, MS Shell Dlg): they are mapped to NanumGothic, as Korean Windows has a Korean
# system font.
start_wine() {
  install -d "$WINEPREFIX"
  wineserver -p
  wine_started=1
  wineboot -i </dev/null >/dev/null 2>&1
  local f
  for f in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "MS Sans Serif"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /t REG_SZ /d NanumGothic /f </dev/null >/dev/null 2>&1
  done
  # A desktop process (explorer.exe, which draws the tray's balloons and tool tips) that came up
  # before the replacements would go on without them: the prefix's processes start again.
  wineserver -k
  wineserver -w
  wineserver -p
}

# A Windows path in the prefix as a Unix one (drive c only).
unix_path() {
  local p=${1#[cC]:}
  echo "$drive_c${p//\\//}"
}

# The user's local application data folder (%LOCALAPPDATA%), as a Unix path.
local_app_data() {
  local win
  win=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
  [[ $win == [cC]:\\* ]] || fail "no %LOCALAPPDATA%: '$win'"
  unix_path "$win"
}

# copy_in_program <s.ini>: the built program copied to where the installer puts it
# (%LOCALAPPDATA%\vorun_backup), with that s.ini beside it; sets app (its Unix folder) and
# program (its Windows path).
copy_in_program() {
  app=$(local_app_data)/vorun_backup
  mkdir -p "$app"
  printf '%s' "$1" >"$app/s.ini"
  cp "$exe" "$app/vorun_backup.exe"
  program=$(winepath -w "$app/vorun_backup.exe" 2>/dev/null | tr -d '\r')
}

# The store application's folder: the client library bridge under the store's name, and the
# store database made with the embedded engine (no server, no password), 300 rows with Korean text.
make_store_database() {
  mkdir -p "$drive_c/vorun"
  cp "$build/tests/winbridge/fbclient.dll" "$drive_c/vorun/fbclient.dll"
  local db="$drive_c/vorun/vorundb.fdb"
  cat >"$work/store.sql" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(60) NOT NULL);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 300) DO BEGIN INSERT INTO ORDERS VALUES (:I, '손님 ' || :I); I = I + 1; END
END^
SET TERM ;^
COMMIT;
SQL
  env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -i "$work/store.sql" >/dev/null
}

# make_store_archive <folder> <stamp yymmddhhmm> <rows>: an archive as a run names and packs it
# ("<stamp> vorundb.zip", deflated, its one entry "<stamp> vorundb.fbk"), of a store database of
# its own with that many rows ('예전 손님 <n>'), backed up by gbak on this machine; its files dated
# by the stamp.
make_store_archive() {
  local folder=$1 stamp=$2 rows=$3 db="$work/archive-$2.fdb" fbk="$work/$2 vorundb.fbk"
  cat >"$work/archive.sql" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(60) NOT NULL);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= $rows) DO BEGIN INSERT INTO ORDERS VALUES (:I, '예전 손님 ' || :I); I = I + 1; END
END^
SET TERM ;^
COMMIT;
SQL
  env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -i "$work/archive.sql" >/dev/null
  env -u ISC_USER -u ISC_PASSWORD gbak -b "$db" "$fbk" || fail "gbak could not back up $db"
  mkdir -p "$folder"
  touch -d "20${stamp:0:2}-${stamp:2:2}-${stamp:4:2} ${stamp:6:2}:${stamp:8:2}" "$fbk"
  python3 - "$fbk" "$folder/$stamp vorundb.zip" <<'PY'
import os, sys, zipfile
fbk, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(fbk, os.path.basename(fbk))
PY
  touch -r "$fbk" "$folder/$stamp vorundb.zip"
  rm -f "$db" "$fbk"
}

# rows_of <database file>: "<count> <first customer>" of its ORDERS, as this machine's embedded
# engine reads it.
rows_of() {
  echo "SELECT COUNT(*), MIN(CUSTOMER) FROM ORDERS;" | env -u ISC_USER -u ISC_PASSWORD isql-fb -q "$1" |
    tr -s ' ' | sed 's/^ *//; s/ *$//' | grep -E '^[0-9]+ ' || true
}

# The Firebird server on 127.0.0.1 for the delivery-agency profile: the one listening, else one
# started here (stopped by the clean-up).
ensure_firebird_server() {
  start_firebird_server "$work/firebird-server.log" || fail "the Firebird server did not start"
  if [ -n "$server_pid" ]; then pids+=("$server_pid"); fi
}

# The delivery-agency database, made by the server (so it owns the file), with 40 rows.
make_delivery_database() {
  local db="$drive_c/vorun/deliver_center.fdb"
  cat >"$work/delivery.sql" <<SQL
CREATE DATABASE '127.0.0.1:$db' USER 'SYSDBA' PASSWORD '$ISC_PASSWORD' DEFAULT CHARACTER SET UTF8;
CREATE TABLE DELIVERIES (ID INTEGER NOT NULL PRIMARY KEY, RIDER VARCHAR(60) NOT NULL);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 40) DO BEGIN INSERT INTO DELIVERIES VALUES (:I, '기사 ' || :I); I = I + 1; END
END^
SET TERM ;^
COMMIT;
SQL
  isql-fb -q -b -i "$work/delivery.sql" >/dev/null
}

# check_archive <zip> <entry pattern> <sql> <expected output line>: the archive tests whole, holds
# one entry of that name, and its backup restores with gbak into a database that answers the query.
check_archive() {
  local zip=$1 pattern=$2 sql=$3 expected=$4 entry out
  unzip -tq "$zip" >/dev/null || fail "archive $zip does not test whole"
  [ "$(unzip -Z1 "$zip" | wc -l)" -eq 1 ] || fail "entries of $zip: $(unzip -Z1 "$zip")"
  entry=$(unzip -Z1 "$zip")
  [[ $entry =~ $pattern ]] || fail "entry '$entry' of $zip"
  rm -rf "$work/restore"
  mkdir -p "$work/restore"
  unzip -q "$zip" -d "$work/restore"
  env -u ISC_USER -u ISC_PASSWORD gbak -c "$work/restore/$entry" "$work/restore/restored.fdb" ||
    fail "the backup in $zip does not restore"
  out=$(echo "$sql" | env -u ISC_USER -u ISC_PASSWORD isql-fb -q "$work/restore/restored.fdb" | tr -s ' ' | sed 's/^ *//; s/ *$//')
  grep -qxF "$expected" <<<"$out" || fail "restored from $zip: '$out', not '$expected'"
}

# start_program <Windows path of the exe> [log name]: runs it under Wine; sets program_pid.
program_pid=""
start_program() {
  wine "$1" </dev/null >"$work/${2:-program}.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# tray_probe <menu|escape|picker|cancel>: a look from outside at the tray icon's menu and the folder
# picker (windows_tray_probe.c, built with MinGW at its first use; the 64-bit Wine).
tray_probe() {
  if [ ! -f "$work/tray_probe.exe" ]; then
    x86_64-w64-mingw32-gcc -O2 -o "$work/tray_probe.exe" "$here/windows_tray_probe.c" ||
      fail "could not build the tray probe (x86_64-w64-mingw32-gcc: $tools_hint)"
  fi
  wine "$work/tray_probe.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'
}

# Wine's tool tips and balloons over the tray are windows of its explorer.exe, as is the icon: the
# shown ones taller than the icon.
tips_shown() { tall_windows $(xdotool search --onlyvisible --class explorer 2>/dev/null); }

# prefix_pids <pattern>: the processes of this script's prefix whose command line matches.
prefix_pids() {
  local p
  for p in $(pgrep -f "$1" || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}

# PE machine of a Windows binary: 8664 (x64) or 14c (x86).
pe_machine() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0", "no PE header"
print("%x" % struct.unpack_from("<H", data, pe + 4)[0])
PY
}
