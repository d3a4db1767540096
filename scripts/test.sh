#!/usr/bin/env bash
# The whole test run on a fresh machine: installs the packages, builds, and runs every test.
# The tests start their own servers (MariaDB, the SQL Server stand-in) on loopback ports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
start=$(date +%s)
bash "$root/scripts/install-deps.sh"
echo "packages ready after $(( $(date +%s) - start )) s"
bash "$root/scripts/build.sh"
echo "build done after $(( $(date +%s) - start )) s"
cd "$build"
status=0
ctest --output-on-failure -j 2 --timeout 600 || status=$?
echo "tests done after $(( $(date +%s) - start )) s"
exit $status
