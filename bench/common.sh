# Shared by the benchmarks: the reference database of a shop's orders, generated with isql-fb
# (embedded), written under a temporary name and renamed when whole; and the Release build of a
# benchmark program. Source this file.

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

# reference_backup DB FBK ROWS: the backup of the reference database (made first when missing),
# made once with gbak and kept.
reference_backup() {
    local db=$1 fbk=$2 rows=$3
    [ -s "$fbk" ] && return 0
    [ -s "$db" ] || make_database "$db" "$rows"
    echo "Backing it up into $fbk (once)..."
    rm -f "$fbk.part"
    gbak -b -user SYSDBA "$db" "$fbk.part"
    mv "$fbk.part" "$fbk"
}

# build_bench BUILD_DIR TARGET: a Release build of one benchmark program (no tests); prints its path.
build_bench() {
    local build=$1 target=$2
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORUN_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target "$target" -j2 >/dev/null
    echo "$build/bench/$target"
}
