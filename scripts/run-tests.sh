#!/usr/bin/env bash
# Installs what is missing, builds everything for Windows (i686) and runs the
# whole test suite under Wine, inside the test network namespace.
# Run as root on Debian 12:  scripts/run-tests.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset win32
cmake --build --preset win32

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
[ "$jobs" -lt 2 ] && jobs=2
scripts/testnet.sh build/win32/wineprefix \
  ctest --test-dir build/win32 -j "$jobs" --output-on-failure "$@"
