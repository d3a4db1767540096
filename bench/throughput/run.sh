#!/usr/bin/env bash
# Moves one MySQL table of N rows x 10 mixed columns into the SQL Server stand-in every way a user
# might, on private local servers, and prints them side by side:
#   mysql-read     the MySQL client reading the table to /dev/null (the source limit)
#   pipeline       the MySQL client to a tab-separated file, then freebcp in
#   python         a naive copy: a streaming MySQL cursor into pymssql executemany batches
#   <strategy>     the unattended program with each write strategy
# For each: rows/s, the ratio to the pipeline, the CPU seconds of the moving process(es) and of
# the stand-in, and the peak memory of the moving process.
# usage: bench/throughput/run.sh <build dir> [rows] [strategies...]
#   rows defaults to 1000000; strategies default to batch_operate one_by_one values_array loader
#   BENCH_SKIP="python one_by_one": leave those out.
#   BENCH_REPEAT=N: N rounds of every method but python (which runs once), one method after the
#   other in each round; each method's row is its median round by time, so that a noisy machine
#   shifts all methods alike.
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build dir> [rows] [strategies...]}" && pwd)
rows=${2:-1000000}
shift $(($# >= 2 ? 2 : 1))
strategies=("$@")
[ ${#strategies[@]} -gt 0 ] || strategies=(batch_operate one_by_one values_array loader)
skip=" ${BENCH_SKIP:-} "
root=$(cd "$(dirname "$0")/../.." && pwd)
velmora=$build/src/app/velmora
standin_bin=$build/tools/mssql-standin/mssql-standin
py=/usr/bin/python3 # the system interpreter carries pymssql and pymysql

state=$(mktemp -d /tmp/velmora-throughput.XXXXXX)
trap 'bash "$root/tests/support/servers.sh" stop "$state/servers" >/dev/null 2>&1; rm -rf "$state"' EXIT
VELMORA_STANDIN_ARGS=${VELMORA_STANDIN_ARGS:-} \
  bash "$root/tests/support/servers.sh" start "$state/servers" "$standin_bin" >/dev/null
set -a
. "$state/servers/servers.env"
set +a
export VELMORA_MYSQL_PASSWORD VELMORA_MSSQL_PASSWORD
standin_pid=$(cat "$state/servers/standin/server.pid")
my=(mariadb --no-defaults -u"$VELMORA_MYSQL_USER" -p"$VELMORA_MYSQL_PASSWORD"
  -h"$VELMORA_MYSQL_HOST" -P"$VELMORA_MYSQL_PORT" "$VELMORA_MYSQL_DATABASE")

"${my[@]}" <<SQL
SET NAMES utf8mb4;
DROP TABLE IF EXISTS tp10;
CREATE TABLE tp10 (id int PRIMARY KEY, name varchar(40) NOT NULL, city varchar(30) NULL,
  qty int NOT NULL, total bigint NOT NULL, price decimal(12,2) NOT NULL, ratio double NULL,
  placed datetime NOT NULL, shipped date NULL, flag tinyint NOT NULL);
INSERT INTO tp10 SELECT seq, CONCAT('customer ', seq, ' é'), ELT(1 + seq % 4, 'Zürich', 'Kraków', NULL, 'Lyon'),
  seq % 1000, seq * 1000003, (seq % 200000) / 100, IF(seq % 5 = 0, NULL, seq / 7),
  DATE_ADD('2020-01-01', INTERVAL seq MINUTE), IF(seq % 3 = 0, NULL, DATE_ADD('2020-01-01', INTERVAL seq % 3000 DAY)),
  seq % 100 FROM seq_1_to_$rows;
SQL

# mssql SQL: runs the statement on the stand-in.
mssql() {
  "$py" - "$1" <<'PY'
import os, sys, pymssql
c = pymssql.connect(server=os.environ['VELMORA_MSSQL_HOST'], port=os.environ['VELMORA_MSSQL_PORT'],
                    user=os.environ['VELMORA_MSSQL_USER'], password=os.environ['VELMORA_MSSQL_PASSWORD'],
                    database=os.environ['VELMORA_MSSQL_DATABASE'], autocommit=True)
cur = c.cursor()
cur.execute(sys.argv[1])
if cur.description:
    print(cur.fetchone()[0])
PY
}
fresh_dest() {
  mssql "IF OBJECT_ID('dbo.tp10') IS NOT NULL DROP TABLE dbo.tp10"
  mssql "CREATE TABLE dbo.tp10 (id int PRIMARY KEY, name nvarchar(40) NOT NULL, city nvarchar(30) NULL,
    qty int NOT NULL, total bigint NOT NULL, price decimal(12,2) NOT NULL, ratio float NULL,
    placed datetime2(0) NOT NULL, shipped date NULL, flag tinyint NOT NULL)"
}
dest_rows() { mssql "SELECT COUNT(*) FROM dbo.tp10"; }
# CPU seconds (user + system) the stand-in has used so far.
standin_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f\n", ($14 + $15) / hz }' "/proc/$standin_pid/stat"
}

results=$state/results
: >"$results"
# record NAME ROWS ELAPSED CPU STANDIN_CPU PEAK_KB
record() { echo "$*" >>"$results"; }

repeat=${BENCH_REPEAT:-1}
for round in $(seq "$repeat"); do

# The source limit.
/usr/bin/time -f '%e %U %S %M' -o "$state/time" \
  "${my[@]}" --batch --quick -e 'SELECT * FROM tp10' >/dev/null
read -r e u s m <"$state/time"
record mysql-read "$rows" "$e" "$(echo "$u + $s" | bc)" 0 "$m"

# The file + bulk copy pipeline; NULLs leave an empty field, which bulk copy loads as NULL.
if [[ $skip != *" pipeline "* ]]; then
  fresh_dest
  c0=$(standin_cpu)
  start=$(date +%s.%N)
  /usr/bin/time -f '%e %U %S %M' -o "$state/time.dump" "${my[@]}" --batch --quick \
    --skip-column-names -e "SELECT id, name, IFNULL(city, ''), qty, total, price,
      IFNULL(ratio, ''), placed, IFNULL(shipped, ''), flag FROM tp10" >"$state/tp10.tsv"
  /usr/bin/time -f '%e %U %S %M' -o "$state/time.bcp" \
    freebcp "$VELMORA_MSSQL_DATABASE.dbo.tp10" in "$state/tp10.tsv" -c -t '\t' -r '\n' \
    -b 10000 -S "$VELMORA_MSSQL_HOST:$VELMORA_MSSQL_PORT" -U "$VELMORA_MSSQL_USER" \
    -P "$VELMORA_MSSQL_PASSWORD" >"$state/bcp.out" 2>&1 || cat "$state/bcp.out" >&2
  end=$(date +%s.%N)
  c1=$(standin_cpu)
  read -r _ u1 s1 m1 <"$state/time.dump"
  read -r _ u2 s2 m2 <"$state/time.bcp"
  record pipeline "$(dest_rows)" "$(echo "$end - $start" | bc)" "$(echo "$u1 + $s1 + $u2 + $s2" | bc)" \
    "$(echo "$c1 - $c0" | bc)" "$((m1 > m2 ? m1 : m2))"
  rm -f "$state/tp10.tsv"
fi

# A naive script.
if [[ $skip != *" python "* ]] && [ "$round" = 1 ]; then
  fresh_dest
  c0=$(standin_cpu)
  /usr/bin/time -f '%e %U %S %M' -o "$state/time" "$py" - <<'PY'
import os, pymssql, pymysql, pymysql.cursors
src = pymysql.connect(host=os.environ['VELMORA_MYSQL_HOST'], port=int(os.environ['VELMORA_MYSQL_PORT']),
                      user=os.environ['VELMORA_MYSQL_USER'], password=os.environ['VELMORA_MYSQL_PASSWORD'],
                      database=os.environ['VELMORA_MYSQL_DATABASE'], charset='utf8mb4',
                      cursorclass=pymysql.cursors.SSCursor)
dst = pymssql.connect(server=os.environ['VELMORA_MSSQL_HOST'], port=os.environ['VELMORA_MSSQL_PORT'],
                      user=os.environ['VELMORA_MSSQL_USER'], password=os.environ['VELMORA_MSSQL_PASSWORD'],
                      database=os.environ['VELMORA_MSSQL_DATABASE'])
rd, wr = src.cursor(), dst.cursor()
rd.execute('SELECT * FROM tp10')
insert = 'INSERT INTO dbo.tp10 VALUES (' + ','.join(['%s'] * 10) + ')'
while True:
    batch = rd.fetchmany(1000)
    if not batch:
        break
    wr.executemany(insert, batch)
    dst.commit()
PY
  c1=$(standin_cpu)
  read -r e u s m <"$state/time"
  record python "$(dest_rows)" "$e" "$(echo "$u + $s" | bc)" "$(echo "$c1 - $c0" | bc)" "$m"
fi

logon=("mysql_server=$VELMORA_MYSQL_HOST" "mysql_port=$VELMORA_MYSQL_PORT"
  "mysql_username=$VELMORA_MYSQL_USER" "mysql_database=$VELMORA_MYSQL_DATABASE"
  "mssql_server=$VELMORA_MSSQL_HOST" "mssql_port=$VELMORA_MSSQL_PORT"
  "mssql_username=$VELMORA_MSSQL_USER" "mssql_database=$VELMORA_MSSQL_DATABASE"
  "mssql_auth=SQL Server Authentication")
for strategy in "${strategies[@]}"; do
  [[ $skip != *" $strategy "* ]] || continue
  fresh_dest
  printf '[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=%s\nSourceTable=tp10\nDestSchema=dbo\nDestTable=tp10\nLoadType=0\nWriteStrategy=%s\n' \
    "$VELMORA_MYSQL_DATABASE" "$strategy" >"$state/bench.uld"
  c0=$(standin_cpu)
  /usr/bin/time -f '%e %U %S %M' -o "$state/time" \
    "$velmora" "${logon[@]}" "session=$state/bench.uld" >"$state/out" || true
  c1=$(standin_cpu)
  read -r e u s m <"$state/time"
  record "$strategy" "$(dest_rows)" "$e" "$(echo "$u + $s" | bc)" "$(echo "$c1 - $c0" | bc)" "$m"
done

done

# Each method's median round by time, in the order the methods first ran.
awk '{ n[$1]++; if (n[$1] == 1) order[++k] = $1; row[$1, n[$1]] = $0; secs[$1, n[$1]] = $3 }
  END { for (i = 1; i <= k; i++) {
          m = order[i]
          for (a = 1; a <= n[m]; a++) { # the round whose rank by time is the middle one
            below = 0
            for (b = 1; b <= n[m]; b++)
              if (secs[m, b] < secs[m, a] || (secs[m, b] == secs[m, a] && b < a)) below++
            if (below == int((n[m] - 1) / 2)) print row[m, a]
          } } }' "$results" >"$state/medians"
results=$state/medians

awk 'NR == FNR { if ($1 == "pipeline" && $3 > 0) base = $2 / $3; next }
  FNR == 1 { printf "%-14s %9s %8s %9s %8s %8s %9s %8s\n", "method", "rows", "secs", "rows/s",
             "x pipe", "cpu_s", "standin_s", "peak_MB" }
  { r = ($3 > 0 ? $2 / $3 : 0)
    printf "%-14s %9d %8.2f %9.0f %8s %8.2f %9.2f %8.1f\n", $1, $2, $3, r,
      (base > 0 ? sprintf("%.2f", r / base) : "-"), $4, $5, $6 / 1024 }' "$results" "$results"
