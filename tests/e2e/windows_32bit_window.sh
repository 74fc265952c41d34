#!/usr/bin/env bash
# The 32-bit edition on a 32-bit Windows: the 32-bit Wine (QEMU's user mode running Debian's i386
# Wine, scripts/lib/setup-wine32) in a 32-bit prefix. The installer, a 32-bit program, starts there
# and installs the 32-bit edition, even where C:\vorun\fbclient.dll is a 64-bit DLL (that choice
# is for a 64-bit Windows); the installed program shows its window and backs up by "지금백업"
# through the 32-bit client library bridge to this machine's i386 embedded engine; "X" ends it.
#   VORUN_WINE32=<wine32> tests/e2e/windows_32bit_window.sh <i686 build folder> <vorun_backup-setup.exe>
[ -n "${VORUN_WINE32:-}" ] || { echo "FAIL: VORUN_WINE32 must name the 32-bit Wine" >&2; exit 1; }
source "$(dirname "$0")/windows_common.bash" "$1"
setup=$(readlink -f "$2")
# Everything runs under QEMU here: the window and the engine take their time.
window_wait=120

t0=$(now_ms)
start_x
start_wine
make_store_database
# The 32-bit Wine finds no builtin DLL by its name alone: the placeholder also stands where
# Windows' own search looks.
cp "$build/tests/winbridge/fbclient.dll" "$drive_c/windows/system32/fbclient.dll"
echo "set-up: $(($(now_ms) - t0)) ms"

# What a 64-bit store installation has: a client library whose PE header names x64.
python3 - "$work/fbclient64.dll" <<'PY'
import struct, sys
head = bytearray(512)
head[0:2] = b"MZ"
struct.pack_into("<I", head, 0x3C, 0x80)
head[0x80:0x84] = b"PE\0\0"
struct.pack_into("<H", head, 0x84, 0x8664)
open(sys.argv[1], "wb").write(bytes(head))
PY
mv "$drive_c/vorun/fbclient.dll" "$work/fbclient32.dll"
cp "$work/fbclient64.dll" "$drive_c/vorun/fbclient.dll"

app=$(local_app_data)/vorun_backup
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nCU=0\r\n' >"$app/s.ini"
[ "$(pe_machine "$setup")" = 14c ] || fail "the installer is not a 32-bit program"
t=$(now_ms)
wine "$setup" /S </dev/null >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
echo "silent install: $(($(now_ms) - t)) ms"
[ -f "$app/vorun_backup.exe" ] || fail "no program in $app"
[ "$(pe_machine "$app/vorun_backup.exe")" = 14c ] || fail "not the 32-bit edition on a 32-bit Windows"
[ -f "$app/uninstall.exe" ] || fail "no uninstaller in $app"
cp "$work/fbclient32.dll" "$drive_c/vorun/fbclient.dll"
program=$(winepath -w "$app/vorun_backup.exe" 2>/dev/null | tr -d '\r')

t=$(now_ms)
start_program "$program"
await_window
echo "window: $(($(now_ms) - t)) ms"
sleep 2
screenshot window "$win"

# "지금백업" (280,150 75x25): one archive, no failure box; the backup in it restores.
backups="$drive_c/VORUN_BACKUP"
archives() { ls "$backups" 2>/dev/null | grep -E '^[0-9]{10} vorundb\.zip$'; }
t=$(now_ms)
click_in "$win" 317 162
wait_until 300 archives >/dev/null || fail "no archive in $backups: $(ls -la "$backups" 2>&1)"
echo "store backup by the button: $(($(now_ms) - t)) ms"
sleep 1
titled "압축실패" && fail "a 압축실패 box"
check_archive "$backups/$(archives)" '^[0-9]{10} vorundb\.fbk$' \
  "SELECT COUNT(*), MAX(CUSTOMER) FROM ORDERS;" "300 손님 99"
screenshot after-backup "$win"

click_in "$win" 442 18
wait_until 60 ended "$program_pid" || fail "the program did not end after X"
code=0
wait "$program_pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after X"
echo "ok ($(($(now_ms) - t0)) ms)"
