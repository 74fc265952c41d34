#!/usr/bin/env bash
# The Windows installer under Wine, silent (/S), in a throw-away prefix: the files, the Start-menu
# and Start-up entries and the entry in the list of installed programs; the installed program
# started through each entry; the edition chosen by the store's C:\vorun\fbclient.dll (none: 64-bit,
# a 32-bit DLL: 32-bit, a 64-bit DLL: 64-bit), a running copy closed by a new install and started
# again after a silent one, and waited for while its work goes on for longer than a minute; the
# service password from the installer's environment and the report address from /REPORTURL=; then the
# silent uninstall, which closes the running copy, removes the program and its entries and keeps
# s.ini, the restore file and the archives.
#   tests/e2e/windows_installer.sh <64-bit build folder> [<vorun_backup-setup.exe>]
# With no installer named, <build>/../test-amd64/vorun_backup-setup.exe (required): the
# installer made as a 64-bit program, which scripts/test-windows makes (the shipped one is 32-bit,
# and this 64-bit Wine runs no 32-bit program).
source "$(dirname "$0")/windows_common.bash" "$1"
setup=${2:-$build/../test-amd64/vorun_backup-setup.exe}
[ -f "$setup" ] || fail "no installer at $setup: run scripts/test-windows"
setup=$(readlink -f "$setup")

t0=$(now_ms)
start_x
start_wine
echo "set-up: $(($(now_ms) - t0)) ms"

caption="(주)Vorun 백업 유틸리티"
app=$(local_app_data)/vorun_backup
appdata=$(unix_path "$(wine cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')")
programs="$appdata/Microsoft/Windows/Start Menu/Programs"
menu_entry="$programs/$caption.lnk"
# The Start-up folder, whichever case the system gives its name (Wine: StartUp).
startup_entry() { find "$programs" -mindepth 2 -maxdepth 2 -ipath "$programs/startup/$caption.lnk" | grep .; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vorun_backup'

# The installed program's processes in this prefix (Wine names them by their Windows path; other
# scripts beside this one run the same program in prefixes of their own).
installed_pids() { prefix_pids 'AppData.Local.vorun_backup.vorun_backup\.exe' | sort; }
running() { installed_pids | grep -q .; }
not_running() { ! running; }
no_window() { ! main_window >/dev/null; }

silent_install() {
  local t code=0
  t=$(now_ms)
  wine "$setup" /S </dev/null >"$work/setup.log" 2>&1 || code=$?
  [ $code -eq 0 ] || fail "the installer ended with $code: $(cat "$work/setup.log")"
  echo "silent install ($1): $(($(now_ms) - t)) ms"
}

# start_entry <shortcut>: the program through a shortcut, as the Start menu or a logon starts it;
# its window shows and it runs from the installed folder.
start_entry() {
  wine start /unix "$1" </dev/null >>"$work/program.log" 2>&1 || fail "cannot start $1"
  await_window
  running || fail "the running program is not the installed one: $(ps -eo args | grep -i vorun_backup)"
}

# No client library: the 64-bit edition, every entry in place.
[ ! -e "$drive_c/vorun/fbclient.dll" ] || fail "the new prefix has a C:\\vorun\\fbclient.dll"
silent_install "no C:\\vorun\\fbclient.dll"
[ -f "$app/vorun_backup.exe" ] || fail "no program in $app: $(ls -la "$app" 2>&1)"
[ -f "$app/uninstall.exe" ] || fail "no uninstaller in $app"
[ "$(pe_machine "$app/vorun_backup.exe")" = 8664 ] || fail "not the 64-bit edition without a client library"
[ -f "$menu_entry" ] || fail "no Start-menu entry: $(ls -la "$programs" 2>&1)"
# The guide the tray icon's menu opens, beside the program, the same bytes as shipped, and its entry.
cmp -s "$app/vorun_backup_guide.html" "$repo/packaging/guide/vorun_backup_guide.html" ||
  fail "no guide beside the program: $(ls -la "$app" 2>&1)"
[ -f "$programs/$caption 도움말.lnk" ] || fail "no Start-menu entry for the guide: $(ls -la "$programs" 2>&1)"
startup_entry=$(startup_entry) || fail "no Start-up entry: $(ls -laR "$programs" 2>&1)"
wine reg query "$uninstall_key" /v QuietUninstallString </dev/null 2>/dev/null | tr -d '\r' |
  grep -qiF 'vorun_backup\uninstall.exe" /S' || fail "no entry in the list of installed programs"
[ ! -e "$app/s.ini" ] || fail "the installer wrote s.ini"
not_running || fail "a silent install started the program"

# The Start-up entry starts the installed program, which writes its first-run s.ini beside itself;
# "X" ends it. Then the Start-menu entry starts it too.
start_entry "$startup_entry"
wait_until 10 test -f "$app/s.ini" || fail "the program wrote no s.ini in $app"
screenshot started "$win"
click_in "$win" 442 18
wait_until 20 not_running || fail "the program did not end after X"
start_entry "$menu_entry"

# An upgrade pushed silently over the running copy: closed for the install, and started again
# after it (a new process, its window up), so the schedule goes on.
mkdir -p "$drive_c/vorun"
cp "$build/tests/winbridge/fbclient.dll" "$drive_c/vorun/fbclient.dll"
before=$(installed_pids)
[ -n "$before" ] || fail "the program is not running before the upgrade"
silent_install "upgrade, program running"
restarted() {
  local now
  now=$(installed_pids)
  [ -n "$now" ] && [ "$now" != "$before" ]
}
wait_until 30 restarted || fail "the program was not started again after a silent upgrade: $(cat "$work/setup.log")"
await_window
[ "$(pe_machine "$app/vorun_backup.exe")" = 8664 ] || fail "not the 64-bit edition after the upgrade"

# A 32-bit store client library: the 32-bit edition, and the running copy is closed first (it is
# started again too, which a Wine without 32-bit support cannot do: that is not looked at here).
rm -f "$drive_c/vorun/fbclient.dll"
printf 'int probe(void) { return 0; }\n' >"$work/probe.c"
i686-w64-mingw32-gcc -shared -o "$drive_c/vorun/fbclient.dll" "$work/probe.c"
silent_install "32-bit C:\\vorun\\fbclient.dll, program running"
wait_until 20 no_window || fail "the running program was not closed by the install"
[ "$(pe_machine "$app/vorun_backup.exe")" = 14c ] || fail "not the 32-bit edition for a 32-bit client library"
[ -f "$startup_entry" ] && [ -f "$menu_entry" ] || fail "the entries are gone after a new install"

# A 64-bit one (the bridge's placeholder is a 64-bit PE file): the 64-bit edition again.
cp "$build/tests/winbridge/fbclient.dll" "$drive_c/vorun/fbclient.dll"
[ "$(pe_machine "$drive_c/vorun/fbclient.dll")" = 8664 ] || fail "the bridge's placeholder is not 64-bit"
silent_install "64-bit C:\\vorun\\fbclient.dll"
[ "$(pe_machine "$app/vorun_backup.exe")" = 8664 ] || fail "not the 64-bit edition for a 64-bit client library"

# A copy in the middle of long work (a stand-in: a window of the program's class that ends 70 s
# after it is asked to close, longer than an installer that gave up after a minute would wait): a
# silent upgrade waits for it to end, installs, and starts the program again.
x86_64-w64-mingw32-gcc -O2 -o "$work/slow_close.exe" "$here/windows_slow_close.c" || fail "could not build the stand-in"
wine "$work/slow_close.exe" 70 </dev/null >"$work/slow_close.log" 2>&1 &
slow=$!
pids+=("$slow")
wait_until 20 bash -c "xdotool search --name '^slow close\$' | grep -q ." || fail "the stand-in's window did not come up"
t=$(now_ms)
silent_install "upgrade, long work under way"
waited=$(($(now_ms) - t))
[ "$waited" -ge 69000 ] || fail "the installer did not wait for the work under way ($waited ms)"
ended "$slow" || fail "the installer ended before the stand-in it was waiting for"
wait_until 30 running || fail "the program was not started after the upgrade that waited: $(cat "$work/setup.log")"
await_window
click_in "$win" 442 18
wait_until 20 not_running || fail "the program did not end after X"

# The service password from the installer's environment (VORUN_SERVICE_PASSWORD), so that it
# stands on no command line: quotes and " /" in it are its own. Sealed for the user, never in the
# clear.
# With it, the report address given with /REPORTURL=: sealed for the user as well, nowhere else.
password='a "quoted" /S 비밀번호'
report_url="https://hc-ping.com/5bf66975-inst-check"
VORUN_SERVICE_PASSWORD=$password wine "$setup" /S "/REPORTURL=$report_url" </dev/null >"$work/setup.log" 2>&1 ||
  fail "the installer failed: $(cat "$work/setup.log")"
[ -s "$app/service_password.sealed" ] || fail "no service password sealed from the environment: $(ls -la "$app")"
if grep -qF "$password" "$app/service_password.sealed"; then fail "the service password is stored in the clear"; fi
if grep -qF "비밀번호" "$work/setup.log"; then fail "the installer's output shows the password"; fi
[ -s "$app/report_address" ] || fail "no report address kept from /REPORTURL=: $(ls -la "$app")"
if grep -qF inst-check "$app/report_address" "$app/s.ini" "$work/setup.log"; then fail "the report address is in the clear"; fi

# What the user keeps: s.ini (as the program wrote it), a restore file, an archive.
printf 'restore source\n' >"$app/rorodidi.fbk"
mkdir -p "$drive_c/VORUN_BACKUP"
# Of this minute: the program's start-up sweep deletes archives older than a week.
archive="$(date +%y%m%d%H%M) vorundb.zip"
printf 'archive\n' >"$drive_c/VORUN_BACKUP/$archive"
cp "$app/s.ini" "$work/s.ini.kept"

# The silent uninstall, with the program running: it is closed, and what is the installer's goes.
start_entry "$startup_entry"
t=$(now_ms)
wine "$app/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
# It runs on from a copy of itself in the temporary folder, so its own file can go.
wait_until 60 test ! -e "$app/uninstall.exe" || fail "the uninstaller is still in $app: $(ls -la "$app")"
echo "silent uninstall: $(($(now_ms) - t)) ms"
wait_until 20 not_running || fail "the running program was not closed by the uninstall"
wait_until 10 no_window || fail "the window stays after the uninstall"
[ ! -e "$app/vorun_backup.exe" ] || fail "the program is still in $app"
[ ! -e "$menu_entry" ] || fail "the Start-menu entry stays"
[ ! -e "$app/vorun_backup_guide.html" ] && [ ! -e "$programs/$caption 도움말.lnk" ] || fail "the guide or its entry stays"
[ ! -e "$startup_entry" ] && ! startup_entry >/dev/null || fail "the Start-up entry stays"
if wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1; then fail "the entry in the list of installed programs stays"; fi
cmp -s "$app/s.ini" "$work/s.ini.kept" ||
  fail "s.ini was not kept as it was (before the uninstall, then after it): $(cat -A "$work/s.ini.kept" 2>&1) / $(cat -A "$app/s.ini" 2>&1)"
[ "$(cat "$app/rorodidi.fbk")" = "restore source" ] || fail "the restore file was not kept"
[ -f "$drive_c/VORUN_BACKUP/$archive" ] || fail "the archive was not kept"
echo "ok ($(($(now_ms) - t0)) ms)"
