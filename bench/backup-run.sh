#!/usr/bin/env bash
# A whole backup run (the store profile, embedded, as "지금백업" starts it: the copy of the database,
# the service's backup, the zip step, the clean-up) against the classical way that operators
# script: `fbsvcmgr ... action_backup` embedded, then `zip -6`. Both on the same reference database,
# alternating, RUNS times each; prints the median times, their ratio, both archive sizes and the
# run's peak RSS. Then the same on a database twice as large.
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

# make_database FILE ROWS
make_database() {
    local db=$1 rows=$2
    echo "Making the database $db ($rows orders; a few minutes, once)..."
    rm -f "$db" "$db.part"
    isql-fb -q -b <<SQL
SET NAMES UTF8;
SET SQL DIALECT 3;
CREATE DATABASE '$db.part' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
CREATE TABLE ORDERS (
  ID INTEGER NOT NULL PRIMARY KEY,
  ORDER_NO VARCHAR(20) NOT NULL,
  CUSTOMER VARCHAR(40) NOT NULL,
  PHONE VARCHAR(20),
  ADDRESS VARCHAR(120),
  ITEM VARCHAR(60),
  QTY INTEGER,
  AMOUNT NUMERIC(12,2),
  ORDERED_AT TIMESTAMP,
  STATUS VARCHAR(12),
  MEMO VARCHAR(80));
CREATE INDEX ORDERS_AT ON ORDERS (ORDERED_AT);
CREATE INDEX ORDERS_CUSTOMER ON ORDERS (CUSTOMER);
COMMIT;
SQL
    gfix -write async "$db.part"   # the data is generated, not precious: skip the forced writes
    local batch=200000 first=1
    while [ "$first" -le "$rows" ]; do
        local last=$((first + batch - 1))
        [ "$last" -le "$rows" ] || last=$rows
        isql-fb -q -b <<SQL
SET NAMES UTF8;
CONNECT '$db.part' USER 'SYSDBA';
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = $first;
  DECLARE R INTEGER;
  DECLARE FAM VARCHAR(4);
  DECLARE GIV VARCHAR(8);
BEGIN
  WHILE (I <= $last) DO BEGIN
    R = CAST(RAND() * 1000000000 AS INTEGER);
    FAM = DECODE(MOD(R, 10), 0, '김', 1, '이', 2, '박', 3, '최', 4, '정', 5, '강', 6, '조', 7, '윤', 8, '장', '임');
    GIV = DECODE(MOD(R / 10, 12), 0, '민수', 1, '서연', 2, '지훈', 3, '유진', 4, '하늘', 5, '도윤', 6, '서준',
                 7, '지우', 8, '예은', 9, '현우', 10, '수빈', '다은');
    INSERT INTO ORDERS VALUES (:I,
      'ORD-' || LPAD(:I, 9, '0'),
      :FAM || :GIV,
      '010-' || LPAD(MOD(:R, 9973), 4, '0') || '-' || LPAD(MOD(:R / 7, 10000), 4, '0'),
      DECODE(MOD(:R / 120, 6), 0, '서울시 강남구 테헤란로 ', 1, '서울시 마포구 월드컵로 ', 2, '부산시 해운대구 센텀로 ',
             3, '인천시 남동구 구월로 ', 4, '대구시 수성구 달구벌대로 ', '경기도 성남시 분당구 판교로 ')
        || MOD(:R / 720, 400) || '번길 ' || MOD(:R / 13, 90) || ', ' || MOD(:R / 17, 30) || '층',
      DECODE(MOD(:R / 3, 8), 0, '치킨 세트', 1, '피자 라지', 2, '떡볶이', 3, '짜장면', 4, '김밥 2줄', 5, '족발 중',
             6, '커피 원두 1kg', '생수 2L x 6'),
      1 + MOD(:R / 11, 5),
      (MOD(:R / 19, 9000) + 100) * 10,
      DATEADD(MOD(:R, 525600) MINUTE TO TIMESTAMP '2023-01-01 00:00:00'),
      DECODE(MOD(:R / 23, 5), 0, 'NEW', 1, 'PAID', 2, 'SHIPPED', 3, 'DELIVERED', 'CANCELLED'),
      IIF(MOD(:R / 29, 4) = 0, '문 앞에 놓아 주세요',
          IIF(MOD(:R / 29, 4) = 1, NULL, '벨 누르지 말아 주세요 ' || MOD(:R, 100))));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
        first=$((last + 1))
    done
    mv "$db.part" "$db"
}

database_for() {  # SIZE -> cached database file, made when missing
    local db rows
    if [ "$1" = 1 ]; then db=$cache/orders.fdb; else db=$cache/orders-${1}x.fdb; fi
    rows=$((rows_1x * $1))
    [ -s "$db" ] || make_database "$db" "$rows" >&2
    echo "$db"
}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORUN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_backup_run -j2 >/dev/null
bench=$build/bench/bench_backup_run

work=$(mktemp -d "${TMPDIR:-/tmp}/vorun-bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
now() { date +%s.%N; }

for size in $sizes; do
    db=$(database_for "$size")
    cat "$db" >/dev/null   # both ways start from the page cache
    echo
    echo "== database ${size}x: $db ($(stat -c %s "$db") bytes), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    classic_t=() classic_cpu=() ours_t=() ours_cpu=() ours_rss=() copy_t=()
    for i in $(seq "$runs"); do
        # The classical way: the service's backup embedded, then Info-ZIP at level 6.
        rm -rf "$work/classic" && mkdir -p "$work/classic"
        times=$(cd "$work/classic" && /usr/bin/time -f '%e %U %S' bash -c \
            'fbsvcmgr service_mgr user sysdba action_backup dbname "$1" bkp_file "$2/orders.fbk" && zip -6 -q orders.zip orders.fbk' \
            _ "$db" "$work/classic" 2>&1 >/dev/null | tail -1)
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
        ours_size=$(sed -E 's/.*archive_bytes=([0-9]+).*/\1/' <<<"$line")
        ours_archive=$(sed -E 's/.*archive=(.*) copy_seconds=.*/\1/' <<<"$line")
        if [ "$i" = 1 ]; then
            unzip -tq "$ours_archive" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }
        fi
        echo "run $i: classical ${classic_t[-1]} s (cpu ${classic_cpu[-1]} s), ours ${ours_t[-1]} s (cpu ${ours_cpu[-1]} s), load $(cut -d' ' -f1 /proc/loadavg)"
    done
    rm -rf "$work/ours" "$work/classic"

    classic_med=$(median "${classic_t[@]}")
    ours_med=$(median "${ours_t[@]}")
    echo "backup file:        $fbk_size bytes"
    echo "classical median:   $classic_med s, cpu $(median "${classic_cpu[@]}") s   (fbsvcmgr backup, then zip -6)"
    echo "ours median:        $ours_med s, cpu $(median "${ours_cpu[@]}") s   (RunBackup; its copy of the database alone: $(median "${copy_t[@]}") s)"
    awk -v o="$ours_med" -v c="$classic_med" 'BEGIN {printf "time ratio:         %.3f (ours / classical, target <= 0.60)\n", o / c}'
    echo "zip -6 archive:     $classic_size bytes"
    echo "our archive:        $ours_size bytes"
    awk -v o="$ours_size" -v z="$classic_size" 'BEGIN {printf "size ratio:         %.4f (ours / zip -6, target <= 1.01)\n", o / z}'
    echo "our peak RSS:       $(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -1) KiB (target <= 65536, and no higher at 2x)"
    echo "load after:         $(cut -d' ' -f1-3 /proc/loadavg)"
done
