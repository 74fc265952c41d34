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

make_database() {
    echo "Making the database $db ($rows orders; a few minutes, once)..."
    rm -f "$db"
    isql-fb -q -b <<SQL
SET NAMES UTF8;
SET SQL DIALECT 3;
CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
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
    gfix -write async "$db"   # the data is generated, not precious: skip the forced writes
    local batch=200000 first=1
    while [ "$first" -le "$rows" ]; do
        local last=$((first + batch - 1))
        [ "$last" -le "$rows" ] || last=$rows
        isql-fb -q -b <<SQL
SET NAMES UTF8;
CONNECT '$db' USER 'SYSDBA';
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
}

if [ ! -s "$fbk" ]; then
    [ -s "$db" ] || make_database
    echo "Backing it up into $fbk (once)..."
    rm -f "$fbk.part"
    gbak -b -user SYSDBA "$db" "$fbk.part"
    mv "$fbk.part" "$fbk"
fi

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORUN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_zip -j2 >/dev/null
bench=$build/bench/bench_zip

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
