#!/bin/sh
# Starts a stand-in on a free port, runs the SQL Server write benchmark against it, stops it.
# usage: bench/db/run.sh <build dir> [--rows N]
# Against a real SQL Server run mssql_write_bench with --host/--port/--user/--password/--database.
set -eu
build=${1:?usage: run.sh <build dir> [--rows N]}
shift
standin=$(find "$build" -name mssql-standin -type f -perm -u+x | head -n 1)
bench=$(find "$build" -name mssql_write_bench -type f -perm -u+x | head -n 1)
if [ -z "$standin" ] || [ -z "$bench" ]; then
  echo "run.sh: build mssql-standin and mssql_write_bench first" >&2
  exit 1
fi
out=$(mktemp)
"$standin" --port 0 --user bench --password 'Bench#pw1' --database master >"$out" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
/usr/bin/time -f "client: %U s user, %S s sys, %e s elapsed" "$bench" --port "$port" --user bench --password 'Bench#pw1' --database master "$@"
