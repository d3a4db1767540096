#!/usr/bin/env bash
# Converts one MySQL table of N rows and 10 columns into the SQL Server stand-in with each write
# executor, through the unattended program, and prints rows/s, CPU seconds and peak memory of
# the velmora process (the stand-in and MariaDB run in their own processes).
# usage: bench/convert/run.sh <build dir> [rows] [executors...]
#   rows defaults to 1000000; executors default to batch_operate one_by_one values_array loader
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build dir> [rows] [executors...]}" && pwd)
rows=${2:-1000000}
shift $(( $# >= 2 ? 2 : 1 ))
executors=("$@")
[ ${#executors[@]} -gt 0 ] || executors=(batch_operate one_by_one values_array loader)
root=$(cd "$(dirname "$0")/../.." && pwd)
velmora=$build/src/app/velmora

state=$(mktemp -d /tmp/velmora-bench.XXXXXX)
trap 'bash "$root/tests/support/servers.sh" stop "$state/servers" >/dev/null; rm -rf "$state"' EXIT
bash "$root/tests/support/servers.sh" start "$state/servers" \
  "$build/tools/mssql-standin/mssql-standin" >/dev/null
set -a; . "$state/servers/servers.env"; set +a
export VELMORA_MYSQL_PASSWORD VELMORA_MSSQL_PASSWORD

mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" "$VELMORA_MYSQL_DATABASE" <<SQL
SET NAMES utf8mb4;
DROP TABLE IF EXISTS bench10;
CREATE TABLE bench10 (id int PRIMARY KEY, customer int NOT NULL, sku char(8) NOT NULL,
  qty smallint NOT NULL, price decimal(12,2) NOT NULL, placed datetime NOT NULL,
  note varchar(60) NULL, flag tinyint(1) NOT NULL, ratio double NULL, city varchar(30) NULL);
INSERT INTO bench10 SELECT seq, seq % 50000, CONCAT('P-', LPAD(seq % 5000, 6, '0')), seq % 9,
  (seq % 20000) / 100, DATE_ADD('2020-01-01', INTERVAL seq MINUTE),
  IF(seq % 4 = 0, NULL, CONCAT('note ', seq, ' — é')), seq % 2, seq / 7,
  ELT(1 + seq % 4, 'Zürich', 'Kraków', NULL, 'Lyon') FROM seq_1_to_$rows;
SQL

logon=("mysql_server=$VELMORA_MYSQL_HOST" "mysql_port=$VELMORA_MYSQL_PORT"
       "mysql_username=$VELMORA_MYSQL_USER" "mysql_database=$VELMORA_MYSQL_DATABASE"
       "mssql_server=$VELMORA_MSSQL_HOST" "mssql_port=$VELMORA_MSSQL_PORT"
       "mssql_username=$VELMORA_MSSQL_USER" "mssql_database=$VELMORA_MSSQL_DATABASE"
       "mssql_auth=SQL Server Authentication")
cat > "$state/dest.sql" <<SQL
IF OBJECT_ID('dbo.bench10') IS NOT NULL DROP TABLE dbo.bench10
GO
CREATE TABLE dbo.bench10 (id int PRIMARY KEY, customer int NOT NULL, sku nchar(8) NOT NULL,
  qty smallint NOT NULL, price decimal(12,2) NOT NULL, placed datetime2(0) NOT NULL,
  note nvarchar(60) NULL, flag bit NOT NULL, ratio float NULL, city nvarchar(30) NULL)
SQL

printf '%-14s %10s %10s %8s %8s %10s\n' executor rows rows/s user_s sys_s peak_MB
for executor in "${executors[@]}"; do
  "$velmora" "${logon[@]}" "dest_sql=$state/dest.sql" >/dev/null
  printf '[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=%s\nSourceTable=bench10\nDestSchema=dbo\nDestTable=bench10\nLoadType=0\nWriteStrategy=%s\n' \
    "$VELMORA_MYSQL_DATABASE" "$executor" > "$state/bench.uld"
  /usr/bin/time -f '%e %U %S %M' -o "$state/time" \
    "$velmora" "${logon[@]}" "session=$state/bench.uld" > "$state/out" || true
  read -r elapsed user sys peak < "$state/time"
  converted=$(sed -n 's/^Total Convert Records: //p' "$state/out")
  awk -v e="$executor" -v n="${converted:-0}" -v t="$elapsed" -v u="$user" -v s="$sys" \
    -v m="$peak" 'BEGIN { printf "%-14s %10d %10.0f %8.1f %8.1f %10.1f\n", e, n, \
    (t > 0 ? n / t : 0), u, s, m / 1024 }'
done
