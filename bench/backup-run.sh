#!/usr/bin/env bash
# A whole backup run (the store profile, embedded, as "지금백업" starts it: the copy of the database,
# the service's backup, the zip step, the clean-up) against the classical way that operators
# script: `fbsvcmgr ... action_backup` embedded, then `zip -6`. Both on the same reference database,
# alternating, RUNS times each; prints the median times, their ratio, both archive sizes, the run's
# peak RSS, and the times of two of the run's steps on their own (the database copy and the
# archive's read-back). Then the same on a database twice as large.
#
# The databases (a shop's orders: about 350 MB, and about 700 MB) are made once and cached in
# ${XDG_CACHE_HOME:-~/.cache}/vorun-bench/ (orders.fdb is the one bench/zip.sh makes too).
#
#   bench/backup-run.sh        # RUNS=5 SIZES="1 2" BUILD_DIR=build-bench
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorun-bench
runs=${RUNS:-5}
sizes=${SIZES:-1 2}
rows_1x=1250000   # about 350 MB of database

mkdir -p "$cache"

. "$here/common.sh"

database_for() {  # SIZE -> cached database file, made when missing
    local db rows
    if [ "$1" = 1 ]; then db=$cache/orders.fdb; else db=$cache/orders-${1}x.fdb; fi
    rows=$((rows_1x * $1))
    [ -s "$db" ] || make_database "$db" "$rows" >&2
    echo "$db"
}

bench=$(build_bench "$build" bench_backup_run)

work=$(mktemp -d "${TMPDIR:-/tmp}/vorun-bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
now() { date +%s.%N; }

# Whether the two cores are two: the same deflate alone, then twice side by side. Ours needs both
# cores and the classical way one, so where the two slow each other down (processors that share a
# core or the memory's bandwidth with the host's other work) the ratio says less about the program.
core_check() {
    local db=$1 one two
    one=$( { /usr/bin/time -f '%e' sh -c 'head -c 100000000 "$1" | gzip -6 >/dev/null' _ "$db"; } 2>&1 | tail -1)
    two=$( { /usr/bin/time -f '%e' sh -c 'head -c 100000000 "$1" | gzip -6 >/dev/null & head -c 100000000 "$1" | gzip -6 >/dev/null; wait' _ "$db"; } 2>&1 | tail -1)
    awk -v a="$one" -v b="$two" 'BEGIN {printf "two cores:          one deflate %.2f s, two side by side %.2f s (%.2f x the work of one core)\n", a, b, 2 * a / b}'
}

for size in $sizes; do
    db=$(database_for "$size")
    cat "$db" >/dev/null   # both ways start from the page cache
    echo
    echo "== database ${size}x: $db ($(stat -c %s "$db") bytes), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    core_check "$db"
    classic_t=() classic_cpu=() ours_t=() ours_cpu=() ours_rss=() copy_t=() readback_t=() pair_ratio=()
    for i in $(seq "$runs"); do
        # The classical way: the service's backup embedded, then Info-ZIP at level 6. The embedded
        # fbsvcmgr now and then crashes as it exits, after the backup: that attempt is not timed and
        # made again.
        for attempt in 1 2 3; do
            rm -rf "$work/classic" && mkdir -p "$work/classic"
            if times=$(cd "$work/classic" && /usr/bin/time -f '%e %U %S' bash -c \
                'fbsvcmgr service_mgr user sysdba action_backup dbname "$1" bkp_file "$2/orders.fbk" && zip -6 -q orders.zip orders.fbk' \
                _ "$db" "$work/classic" 2>&1 >/dev/null | tail -1) && [ -s "$work/classic/orders.zip" ]; then
                break
            fi
            echo "run $i: the classical way failed (attempt $attempt), again" >&2
            [ "$attempt" != 3 ] || { echo "the classical way fails" >&2; exit 1; }
        done
        classic_t+=("$(cut -d' ' -f1 <<<"$times")")
        classic_cpu+=("$(awk '{printf "%.2f", $2 + $3}' <<<"$times")")
        fbk_size=$(stat -c %s "$work/classic/orders.fbk")
        classic_size=$(stat -c %s "$work/classic/orders.zip")
        rm -f "$work/classic/orders.fbk"

        # Ours: the whole run in a fresh installation.
        rm -rf "$work/ours"
        line=$("$bench" "$db" "$work/ours")
        ours_t+=("$(sed -E 's/^seconds=([0-9.]+) .*/\1/' <<<"$line")")
        ours_cpu+=("$(sed -E 's/.*cpu_seconds=([0-9.]+) .*/\1/' <<<"$line")")
        ours_rss+=("$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")")
        copy_t+=("$(sed -E 's/.*copy_seconds=([0-9.]+).*/\1/' <<<"$line")")
        readback_t+=("$(sed -E 's/.*readback_seconds=([0-9.]+).*/\1/' <<<"$line")")
        pair_ratio+=("$(awk -v o="${ours_t[-1]}" -v c="${classic_t[-1]}" 'BEGIN {printf "%.3f", o / c}')")
        ours_size=$(sed -E 's/.*archive_bytes=([0-9]+).*/\1/' <<<"$line")
        ours_archive=$(sed -E 's/.*archive=(.*) copy_seconds=.*/\1/' <<<"$line")
        if [ "$i" = 1 ]; then
            unzip -tq "$ours_archive" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }
        fi
        steps=$(grep -o 'step_copy=.*' <<<"$line" || true)
        echo "run $i: classical ${classic_t[-1]} s (cpu ${classic_cpu[-1]} s), ours ${ours_t[-1]} s (cpu ${ours_cpu[-1]} s, copy ${copy_t[-1]} s, read-back ${readback_t[-1]} s), load $(cut -d' ' -f1 /proc/loadavg)"
        [ -z "$steps" ] || echo "       its steps: $steps"
    done
    rm -rf "$work/ours" "$work/classic"

    classic_med=$(median "${classic_t[@]}")
    ours_med=$(median "${ours_t[@]}")
    echo "backup file:        $fbk_size bytes"
    echo "classical median:   $classic_med s, cpu $(median "${classic_cpu[@]}") s   (fbsvcmgr backup, then zip -6)"
    echo "ours median:        $ours_med s, cpu $(median "${ours_cpu[@]}") s   (RunBackup)"
    echo "  its steps alone:  database copy $(median "${copy_t[@]}") s, archive read-back $(median "${readback_t[@]}") s"
    awk -v o="$ours_med" -v c="$classic_med" 'BEGIN {printf "time ratio:         %.3f (ours / classical, target <= 0.50)\n", o / c}'
    echo "  pair by pair:     median $(median "${pair_ratio[@]}") of ${pair_ratio[*]} (each run over the classical one just before it)"
    echo "zip -6 archive:     $classic_size bytes"
    echo "our archive:        $ours_size bytes"
    awk -v o="$ours_size" -v z="$classic_size" 'BEGIN {printf "size ratio:         %.4f (ours / zip -6, target <= 1.01)\n", o / z}'
    echo "our peak RSS:       $(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -1) KiB (target <= 65536, and no higher at 2x)"
    echo "load after:         $(cut -d' ' -f1-3 /proc/loadavg)"
done
