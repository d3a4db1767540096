#!/usr/bin/env bash
# Starts and stops the servers the tests talk to, each on a free loopback port with its state in
# a temporary folder:
#   servers.sh start STATE_DIR [STANDIN_BINARY]   writes STATE_DIR/servers.env
#   servers.sh stop STATE_DIR
# Servers: MariaDB, the SQL Server stand-in, and an OpenSSH sshd for the tunnel tests.
# A server whose address is already in the environment (VELMORA_MYSQL_HOST, VELMORA_MSSQL_HOST)
# is used as it is and not started, so the tests can be pointed at real servers.
set -euo pipefail

cmd=${1:?usage: servers.sh start|stop STATE_DIR [STANDIN_BINARY]}
state=${2:?state dir}
standin=${3:-}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() { # seconds, command...
  local n=$(( $1 * 10 )); shift
  for ((i = 0; i < n; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

stop_pid() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

start_mariadb() {
  local dir=$state/mariadb
  mkdir -p "$dir/data" "$dir/tmp"
  local port; port=$(free_port)
  local sock=$dir/mysqld.sock
  mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
  mariadbd --no-defaults --user=root --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --socket="$sock" --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" \
    --skip-name-resolve --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --log-error="$dir/error.log" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/server.pid"
  if ! wait_for 60 mariadb --no-defaults -uroot --socket="$sock" -e 'select 1'; then
    echo "MariaDB did not start; see $dir/error.log" >&2
    tail -20 "$dir/error.log" >&2 || true
    return 1
  fi
  mariadb --no-defaults -uroot --socket="$sock" <<SQL
CREATE DATABASE IF NOT EXISTS velmora_test CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'velmora'@'127.0.0.1' IDENTIFIED BY 'velmora-test';
CREATE USER IF NOT EXISTS 'velmora'@'localhost' IDENTIFIED BY 'velmora-test';
GRANT ALL ON *.* TO 'velmora'@'127.0.0.1';
GRANT ALL ON *.* TO 'velmora'@'localhost';
FLUSH PRIVILEGES;
SQL
  {
    echo "VELMORA_MYSQL_HOST=127.0.0.1"
    echo "VELMORA_MYSQL_PORT=$port"
    echo "VELMORA_MYSQL_USER=velmora"
    echo "VELMORA_MYSQL_PASSWORD=velmora-test"
    echo "VELMORA_MYSQL_DATABASE=velmora_test"
    echo "VELMORA_MYSQL_SOCKET=$sock"
  } >>"$state/servers.env"
}

start_standin() {
  local dir=$state/standin
  mkdir -p "$dir"
  if [ -z "$standin" ] || [ ! -x "$standin" ]; then
    echo "The SQL Server stand-in is not built ($standin); SQL Server tests will fail." >&2
    return 0
  fi
  local out=$dir/stdout.log
  # VELMORA_STANDIN_ARGS: more stand-in options, e.g. "--poll-us 0" to compare benchmarks.
  # shellcheck disable=SC2086
  "$standin" --port 0 --user sa --password 'Velmora-Test-1' --database velmora_test \
    ${VELMORA_STANDIN_ARGS:-} </dev/null >"$out" 2>"$dir/stderr.log" &
  echo $! >"$dir/server.pid"
  if ! wait_for 30 grep -q 'listening on 127.0.0.1:' "$out"; then
    echo "The SQL Server stand-in did not start; see $dir/stderr.log" >&2
    cat "$dir/stderr.log" >&2 || true
    return 1
  fi
  local port; port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -1)
  {
    echo "VELMORA_MSSQL_HOST=127.0.0.1"
    echo "VELMORA_MSSQL_PORT=$port"
    echo "VELMORA_MSSQL_USER=sa"
    echo "VELMORA_MSSQL_PASSWORD=Velmora-Test-1"
    echo "VELMORA_MSSQL_DATABASE=velmora_test"
  } >>"$state/servers.env"
}

start_sshd() {
  local dir=$state/sshd
  mkdir -p "$dir"
  local sshd_bin=/usr/sbin/sshd
  if [ ! -x "$sshd_bin" ]; then echo "sshd is not installed" >&2; return 1; fi
  # A login of its own for the tunnel tests, with a password and no shell access needed.
  local user=velmora-ssh pass='Velmora-Ssh-1'
  if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/sh "$user"
  fi
  echo "$user:$pass" | chpasswd
  mkdir -p /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_ed25519" >/dev/null
  local port; port=$(free_port)
  cat >"$dir/sshd_config" <<CFG
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
UsePAM no
PermitRootLogin no
AllowUsers $user
AllowTcpForwarding yes
GatewayPorts no
X11Forwarding no
PermitTTY no
StrictModes no
LogLevel VERBOSE
CFG
  "$sshd_bin" -D -e -f "$dir/sshd_config" </dev/null >/dev/null 2>"$dir/sshd.log" &
  echo $! >"$dir/server.pid"
  if ! wait_for 20 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"; then
    echo "sshd did not start; see $dir/sshd.log" >&2
    cat "$dir/sshd.log" >&2 || true
    return 1
  fi
  {
    echo "VELMORA_SSH_HOST=127.0.0.1"
    echo "VELMORA_SSH_PORT=$port"
    echo "VELMORA_SSH_USER=$user"
    echo "VELMORA_SSH_PASSWORD=$pass"
    echo "VELMORA_SSH_HOSTKEY=$dir/host_ed25519.pub"
  } >>"$state/servers.env"
}

case $cmd in
  start)
    "$0" stop "$state" >/dev/null 2>&1 || true
    rm -rf "$state"; mkdir -p "$state"; : >"$state/servers.env"
    if [ -z "${VELMORA_MYSQL_HOST:-}" ]; then start_mariadb; fi
    if [ -z "${VELMORA_MSSQL_HOST:-}" ]; then start_standin; fi
    if [ -z "${VELMORA_SSH_HOST:-}" ]; then start_sshd; fi
    echo "servers started: $(tr '\n' ' ' <"$state/servers.env" | sed 's/PASSWORD=[^ ]*/PASSWORD=***/g')"
    ;;
  stop)
    stop_pid "$state/sshd/server.pid"
    stop_pid "$state/standin/server.pid"
    stop_pid "$state/mariadb/server.pid"
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
