#!/bin/sh
# Starts a stand-in on a free port, runs the throughput benchmark against it, stops it.
# usage: bench/standin/run.sh <build dir> [--scripted] [--rows N] [--inserts N]
#   STANDIN_ARGS in the environment: more options for the stand-in (e.g. "--poll-us 0").
#   --scripted: serve the protocol layer over the scripted test engine (no SQL work), to see
#               what the protocol layer and the client cost on their own.
set -eu
build=${1:?usage: run.sh <build dir> [--scripted] [--rows N] [--inserts N]}
shift
server=mssql-standin user=bench password='Bench#pw1'
if [ "${1:-}" = --scripted ]; then
  server=standin_scripted_server user=tester password='S3cret!pw'
  shift
fi
standin=$(find "$build" -name "$server" -type f -perm -u+x | head -n 1)
bench=$(find "$build" -name standin_bench -type f -perm -u+x | head -n 1)
if [ -z "$standin" ] || [ -z "$bench" ]; then
  echo "run.sh: build $server and standin_bench first" >&2
  exit 1
fi
out=$(mktemp)
if [ "$server" = mssql-standin ]; then
  "$standin" --port 0 --user "$user" --password "$password" --database master ${STANDIN_ARGS:-} >"$out" &
else
  "$standin" >"$out" &
fi
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
/usr/bin/time -f "client process: %U s user, %S s system, %e s elapsed" \
  "$bench" --port "$port" --user "$user" --password "$password" "$@"
