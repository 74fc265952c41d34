#!/usr/bin/env bash
# "Archive chosen → database in place and proven": the restore window's 복원 then 바꾸기 (the store
# profile, embedded: the entry unpacked with its CRC-32 checked, the service's restore create-only,
# validation, the header and the indexes checked, the swap that keeps the old file) against the
# classical way done by hand: `unzip`, `gbak -c`, `gfix -v -full`, `mv`. Both on the archive of the
# reference database (about 345 MB, the one bench/zip.sh makes), alternating, RUNS times each;
# prints both medians, their ratio, our steps and our peak RSS.
#
# The database, its backup and the archive are made once and cached in
# ${XDG_CACHE_HOME:-~/.cache}/vorun-bench/.
#
#   bench/point-restore.sh        # RUNS=3 BUILD_DIR=build-bench
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorun-bench
runs=${RUNS:-3}
rows=1250000   # about 350 MB of database
db=$cache/orders.fdb
fbk=$cache/orders.fbk
stamp=2612171330
archive=$cache/$stamp\ vorundb.zip

mkdir -p "$cache"
. "$here/common.sh"

reference_backup "$db" "$fbk" "$rows"
if [ ! -s "$archive" ]; then
    echo "Packing it as the program's archive (once)..."
    tmp=$(mktemp -d "$cache/pack.XXXXXX")
    ln "$fbk" "$tmp/$stamp vorundb.fbk" 2>/dev/null || cp "$fbk" "$tmp/$stamp vorundb.fbk"
    (cd "$tmp" && zip -6 -q "archive.zip" "$stamp vorundb.fbk")
    mv "$tmp/archive.zip" "$archive"
    rm -rf "$tmp"
fi

bench=$(build_bench "$build" bench_point_restore)

work=$(mktemp -d "${TMPDIR:-/tmp}/vorun-bench-restore.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The live database both ways replace: a small one.
live=$work/live.fdb
env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b <<SQL
CREATE DATABASE '$live' USER 'SYSDBA';
CREATE TABLE T (ID INTEGER);
COMMIT;
SQL
cat "$archive" >/dev/null   # both ways start from the page cache

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

classic_t=() ours_t=() ours_rss=()
echo "archive: $archive ($(stat -c %s "$archive") bytes), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
    # The classical way, by hand: unzip beside the database, restore into a new file, validate it
    # fully, put it in the live one's place (the old one kept).
    rm -rf "$work/classic" && mkdir -p "$work/classic"
    cp "$live" "$work/classic/vorundb.fdb"
    t=$( { /usr/bin/time -f '%e' bash -c '
        set -e
        cd "$1"
        unzip -q "$2"
        env -u ISC_USER -u ISC_PASSWORD gbak -c -user SYSDBA "'"$stamp"' vorundb.fbk" restored.fdb
        rm -f "'"$stamp"' vorundb.fbk"
        env -u ISC_USER -u ISC_PASSWORD gfix -v -full -user SYSDBA restored.fdb
        mv vorundb.fdb vorundb_before.fdb
        mv restored.fdb vorundb.fdb' _ "$work/classic" "$archive" >/dev/null; } 2>&1 | tail -1)
    classic_t+=("$t")
    rm -rf "$work/classic"

    rm -rf "$work/ours"
    line=$(BENCH_LIVE_DATABASE=$live "$bench" "$archive" "$work/ours")
    ours_t+=("$(sed -n 's/^seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
    ours_rss+=("$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
    echo "run $i: classical ${t} s; ours $line"
    rm -rf "$work/ours"
done
c=$(median "${classic_t[@]}")
o=$(median "${ours_t[@]}")
echo "classical (unzip, gbak -c, gfix -v -full, mv): median ${c} s"
echo "ours (복원 then 바꾸기, every check):           median ${o} s"
awk -v o="$o" -v c="$c" 'BEGIN {printf "ratio ours/classical: %.3f\n", o / c}'
echo "peak RSS of ours: $(median "${ours_rss[@]}") KiB; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
