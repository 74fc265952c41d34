# Start in the tray: with AT "1" the window shows, centred, and goes to the tray about a second
# later, the icon and its balloon appearing; the settings file is not written by the start.
source "$(dirname "$0")/common.bash" "$1"

start_x
mkdir -p "$app"
printf '[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=1\r\nTD=0\r\n' >"$app/s.ini"
cp "$app/s.ini" "$work/s.ini.before"
demo_install  # keeps this s.ini

start_program
await_window
shown_at=$(date +%s%N)
wait_until 10 unmapped "$win" || fail "the window stays shown"
hidden_at=$(date +%s%N)
after=$(((hidden_at - shown_at) / 1000000))
# About one second; the window was seen mapped only once drawn, so allow some slack below.
[ "$after" -ge 600 ] && [ "$after" -le 3000 ] || fail "hidden ${after} ms after it was shown"
wait_until 10 tray_icon >/dev/null || fail "no tray icon"
sleep 0.5
screenshot tray 400x160+880+864
cmp -s "$app/s.ini" "$work/s.ini.before" || fail "s.ini was written: $(cat -A "$app/s.ini")"

# It stays in the tray: the timer fires once.
sleep 1.5
unmapped "$win" || fail "the window came back by itself"

tray_double_click 10 10 || fail "no way back from the tray"
stop_program_with_x "$win"
echo "ok"
