#!/usr/bin/env bash
# The program's main job on local servers with demo data: installs what is missing, builds,
# starts a local MariaDB with a demo shop database and the SQL Server stand-in, and runs
# velmora unattended against them, then prints its log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

state=$(mktemp -d /tmp/velmora-demo.XXXXXX)
trap 'bash "$root/tests/support/servers.sh" stop "$state/servers"' EXIT
bash "$root/tests/support/servers.sh" start "$state/servers" \
  "$build/tools/mssql-standin/mssql-standin"
set -a; . "$state/servers/servers.env"; set +a

mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" < "$root/scripts/demo-data.sql"
echo "demo database 'shop' loaded:"
mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" -N -e \
  "select table_name, table_rows from information_schema.tables where table_schema='shop'"

log=$state/velmora.log
logon=("mysql_server=$VELMORA_MYSQL_HOST" "mysql_port=$VELMORA_MYSQL_PORT"
       "mysql_username=$VELMORA_MYSQL_USER" "mysql_password=$VELMORA_MYSQL_PASSWORD"
       "mysql_database=shop"
       "mssql_server=$VELMORA_MSSQL_HOST" "mssql_port=$VELMORA_MSSQL_PORT"
       "mssql_username=$VELMORA_MSSQL_USER" "mssql_password=$VELMORA_MSSQL_PASSWORD"
       "mssql_database=$VELMORA_MSSQL_DATABASE" "mssql_auth=server")
# Unattended runs: a script on the MySQL source, then one on the SQL Server destination.
"$build/src/app/velmora" "${logon[@]}" "source_sql=$root/scripts/demo-source.sql" "logfile=$log"
"$build/src/app/velmora" "${logon[@]}" "dest_sql=$root/scripts/demo-dest.sql" "logfile=$log"
echo
echo "velmora's log ($log):"
cat "$log"
