#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmarks need.
# Safe to run again: packages already present are skipped quickly.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev
  libmariadb-dev mariadb-server mariadb-client
  unixodbc unixodbc-dev tdsodbc freetds-dev freetds-bin
  libssh-dev nettle-dev libsqlite3-dev sqlite3 libtcmalloc-minimal4
  openssh-server openssh-client python3-pymssql python3-pymysql
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth hyperfine time procps fonts-dejavu-core fonts-wqy-microhei busybox-static
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The Debian packages start services on install in some setups; the project runs its own servers.
for svc in mariadb ssh; do
  if command -v service >/dev/null 2>&1; then service "$svc" stop >/dev/null 2>&1 || true; fi
done
echo "install-deps: done"
