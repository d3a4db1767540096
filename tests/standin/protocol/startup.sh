#!/usr/bin/env bash
# The executable's start-up contract: one "listening" line on stdout once the port accepts
# clients, a working login, and a clean exit (status 0) on SIGTERM and on SIGINT; with and
# without polling for requests; a bad option value refused with status 2.
set -euo pipefail
standin=${1:?usage: startup.sh MSSQL_STANDIN}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if "$standin" --port 0 --user sa --password x --poll-us soon 2>/dev/null; then
  echo "a bad --poll-us was accepted" >&2; exit 1
elif [ $? -ne 2 ]; then
  echo "a bad --poll-us did not exit with status 2" >&2; exit 1
fi

for sig in TERM INT; do
  poll=()
  [ "$sig" = TERM ] && poll=(--poll-us 0)
  "$standin" --port 0 --user sa --password 'Start-Up#1' --database startup_db "${poll[@]}" \
    >"$dir/out" 2>"$dir/err" &
  pid=$!
  for _ in $(seq 100); do [ -s "$dir/out" ] && break; sleep 0.1; done
  line=$(head -n 1 "$dir/out")
  if ! [[ $line =~ ^mssql-standin\ listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]]; then
    echo "unexpected start-up line: '$line'" >&2; cat "$dir/err" >&2; kill "$pid"; exit 1
  fi
  port=${BASH_REMATCH[1]}
  result=$(printf 'select 1\ngo\nexit\n' | tsql -H 127.0.0.1 -p "$port" -U sa -P 'Start-Up#1' 2>&1)
  if ! grep -q '(1 row affected)' <<<"$result"; then
    echo "tsql could not query the stand-in:" >&2; echo "$result" >&2; kill "$pid"; exit 1
  fi
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "exit status $status after SIG$sig" >&2; cat "$dir/err" >&2; exit 1
  fi
  [ "$(wc -l <"$dir/out")" -eq 1 ] || { echo "more than one line on stdout" >&2; exit 1; }
done
echo "start-up line, login and clean stop: ok"
