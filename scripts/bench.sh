#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine, in the test network namespace.
#   scripts/bench.sh [host-folder-variant ...]   (e.g. bare real-dbgout-off)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
scripts/testnet.sh build/win32/wineprefix wine build/win32/tests/device_channel_bench.exe "$@"
