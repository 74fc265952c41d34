#!/usr/bin/env bash
# Compares the zip writer (bench_zip) with Info-ZIP's `zip -6` on a Firebird backup file of about
# 250 MB: median wall time of each over alternating runs, their ratio, archive sizes and our peak
# memory. The database (~350 MB, a shop's orders) and its backup are made once and cached in
# ${XDG_CACHE_HOME:-~/.cache}/vorun-bench/.
#
#   bench/zip.sh            # RUNS=5 THREADS=0 (one per core) CHUNK_KIB=1024 BUILD_DIR=build-bench
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorun-bench
runs=${RUNS:-5}
threads=${THREADS:-0}
chunk_kib=${CHUNK_KIB:-1024}
rows=${ROWS:-1250000}   # about 350 MB of database
db=$cache/orders.fdb
fbk=$cache/orders.fbk

mkdir -p "$cache"

. "$here/common.sh"

reference_backup "$db" "$fbk" "$rows"

bench=$(build_bench "$build" bench_zip)

work=$(mktemp -d "${TMPDIR:-/tmp}/vorun-bench-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp --reflink=auto "$fbk" "$work/orders.fbk"   # same folder for both, kept in the page cache by the runs
cat "$work/orders.fbk" >/dev/null

ours_t=() zip_t=() ours_rss=()
for i in $(seq "$runs"); do
    rm -f "$work/zip.zip"
    zip_t+=("$(cd "$work" && /usr/bin/time -f %e zip -6 -q zip.zip orders.fbk 2>&1 >/dev/null | tail -1)")
    rm -f "$work/ours.zip"
    line=$("$bench" "$work/ours.zip" "$work/orders.fbk" "$threads" "$chunk_kib")
    ours_t+=("$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")")
    ours_rss+=("$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")")
    echo "run $i: zip -6 ${zip_t[-1]} s, ours ${ours_t[-1]} s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
zip_med=$(median "${zip_t[@]}")
ours_med=$(median "${ours_t[@]}")
rss_max=$(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -1)
zip_size=$(stat -c %s "$work/zip.zip")
ours_size=$(stat -c %s "$work/ours.zip")
unzip -tq "$work/ours.zip" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }

echo
echo "input:          $(stat -c %s "$work/orders.fbk") bytes ($fbk)"
echo "zip -6 median:  $zip_med s"
echo "ours median:    $ours_med s   (threads=$threads, chunk=${chunk_kib} KiB)"
awk -v o="$ours_med" -v z="$zip_med" 'BEGIN {printf "time ratio:     %.3f (ours / zip -6, target <= 1.05)\n", o / z}'
echo "zip -6 size:    $zip_size bytes"
echo "ours size:      $ours_size bytes"
awk -v o="$ours_size" -v z="$zip_size" 'BEGIN {printf "size ratio:     %.4f (ours / zip -6, target within 1 %%)\n", o / z}'
echo "ours peak RSS:  $rss_max KiB (target <= 16384)"
