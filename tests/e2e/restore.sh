# "복원실행" with rorodidi.fbk next to the program: rorodidi.fdb is made with the data of the
# backup; a second press finds the target there and shows the 복원실패 box.
source "$(dirname "$0")/common.bash" "$1"

start_x
demo_install
env -u ISC_USER -u ISC_PASSWORD gbak -b "$root/c/vorun/vorundb.fdb" "$app/rorodidi.fbk" \
  || fail "gbak could not make the restore file"

start_program
await_window

# "복원실행" (24,407 75x25).
click_in "$win" 61 419
wait_until 120 test -s "$app/rorodidi.fdb" || fail "no rorodidi.fdb"
# The request is over when the pointer is back and the log has its completion line; give the
# engine a moment to close the new database before reading it.
sleep 2
titled "복원실패" && fail "a 복원실패 box after a good restore"
rows=$(printf 'SELECT COUNT(*) FROM ORDERS;\n' | env -u ISC_USER -u ISC_PASSWORD isql-fb -q "$app/rorodidi.fdb" | awk 'NF {n=$1} END {print n}')
[ "$rows" = 300 ] || fail "restored database holds $rows orders, not 300"
screenshot after-restore "$win"

# Again: the target exists, the service refuses, the box says so.
click_in "$win" 61 419
wait_until 60 titled "복원실패" || fail "no 복원실패 box when the target exists"
box=$(xdotool search --name '^복원실패$' | sed -n 1p)
screenshot failure-box "$box"
# The box has the keyboard focus: Enter presses its one button.
xdotool mousemove --window "$box" 20 20 key Return
wait_until 10 bash -c "! xdotool search --name '^복원실패\$' | grep -q ." || fail "the box does not close on Enter"

stop_program_with_x "$win"
echo "ok"
