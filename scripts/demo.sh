#!/usr/bin/env bash
# The program's main job on local servers with demo data: installs what is missing, builds,
# starts a local MariaDB with the demo shop database (a dozen tables, 1,200,000 order lines) and
# the SQL Server stand-in, writes session files for the four convert types and runs them
# unattended through a workspace, then says where the log and the bad-row files are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
# The demo runs the program and the stand-in only: the tests are built by the test command.
VELMORA_TARGETS="velmora mssql-standin" bash "$root/scripts/build.sh"

state=$(mktemp -d /tmp/velmora-demo.XXXXXX)
trap 'bash "$root/tests/support/servers.sh" stop "$state/servers"' EXIT
bash "$root/tests/support/servers.sh" start "$state/servers" \
  "$build/tools/mssql-standin/mssql-standin"
set -a; . "$state/servers/servers.env"; set +a

mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" < "$root/scripts/demo-data.sql"
echo "demo database 'shop' loaded (rows per table):"
mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" -N shop -e "$(
  mariadb --no-defaults -uroot --socket="$VELMORA_MYSQL_SOCKET" -N -e \
    "set session group_concat_max_len = 65536; select group_concat(concat('select ', quote(table_name), ', count(*) from \`', table_name,
     '\`') separator ' union all ') from information_schema.tables where table_schema='shop'")"

log=$state/velmora.log
sessions=$state/sessions
bash "$root/scripts/demo-sessions.sh" "$sessions" > /dev/null
logon=("mysql_server=$VELMORA_MYSQL_HOST" "mysql_port=$VELMORA_MYSQL_PORT"
       "mysql_username=$VELMORA_MYSQL_USER" "mysql_database=shop"
       "mssql_server=$VELMORA_MSSQL_HOST" "mssql_port=$VELMORA_MSSQL_PORT"
       "mssql_username=$VELMORA_MSSQL_USER" "mssql_database=$VELMORA_MSSQL_DATABASE"
       "mssql_auth=SQL Server Authentication")
# Passwords travel in the environment, never on the command line.
export VELMORA_MYSQL_PASSWORD VELMORA_MSSQL_PASSWORD
velmora=$build/src/app/velmora
echo
echo "== SQL scripts: a summary table on the source, the target tables on SQL Server"
"$velmora" "${logon[@]}" "source_sql=$root/scripts/demo-source.sql" "logfile=$log"
"$velmora" "${logon[@]}" "dest_sql=$root/scripts/demo-dest.sql" "logfile=$log"
echo
echo "== The four sessions of $sessions/demo.workspace, unattended"
echo "   (logons from the SourceDB and TargetDB sections of the first session file)"
start=$(date +%s)
touch "$state/started"
set +e
"$velmora" "session=$sessions/customers.uld" "workspace=$sessions/demo.workspace" \
  "logfile=$log" | grep -v ' records / '
rc=${PIPESTATUS[0]}
set -e
echo
echo "== Done in $(( $(date +%s) - start )) s, exit code $rc (0: every item succeeded;" \
  "1: some rows or items did not)"
echo "   session files: $sessions"
echo "   log:           $log"
bad=$(find "${HOME}/Documents/Velmora" -maxdepth 1 -name '*_bad.csv' -newer "$state/started" \
  2>/dev/null || true)
if [ -n "$bad" ]; then
  echo "   bad-row files:"
  while IFS= read -r f; do echo "     $f ($(grep -c '' "$f") rows)"; done <<< "$bad"
fi
