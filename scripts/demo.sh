#!/usr/bin/env bash
# The program's main job on local servers with demo data: installs what is missing, builds,
# starts a local MariaDB with a demo database, and runs velmora unattended against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

state=$(mktemp -d /tmp/velmora-demo.XXXXXX)
trap 'bash "$root/tests/support/servers.sh" stop "$state/servers"' EXIT
standin=""
[ -x "$build/tools/mssql-standin/mssql-standin" ] && standin="$build/tools/mssql-standin/mssql-standin"
bash "$root/tests/support/servers.sh" start "$state/servers" "$standin"
set -a; . "$state/servers/servers.env"; set +a

mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" < "$root/scripts/demo-data.sql"
echo "demo database 'shop' loaded:"
mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" -N -e \
  "select table_name, table_rows from information_schema.tables where table_schema='shop'"

log=$state/velmora.log
"$build/src/app/velmora" "mysql_server=$VELMORA_MYSQL_HOST" "mysql_port=$VELMORA_MYSQL_PORT" \
  "mysql_username=$VELMORA_MYSQL_USER" "mysql_password=$VELMORA_MYSQL_PASSWORD" \
  "mysql_database=shop" "logfile=$log" || true
echo "velmora finished; its log ($log):"
cat "$log" 2>/dev/null || echo "(no log written)"
