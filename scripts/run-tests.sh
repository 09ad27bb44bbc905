#!/usr/bin/env bash
# Installs what is missing, builds everything for Windows and runs the whole
# test suite under Wine, inside the test network namespace, once for each
# architecture (each its own build folder and Wine prefix), then a short
# smoke run of the benchmarks.
# Run as root on Debian 12:  scripts/run-tests.sh [ctest options...]
#   XO_ARCHS="win32 win64" (the default) picks the architectures.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
[ "$jobs" -lt 2 ] && jobs=2

failed=()
for arch in ${XO_ARCHS:-win32 win64}; do
  echo "=== $arch: build"
  cmake --preset "$arch"
  cmake --build --preset "$arch"
  echo "=== $arch: tests"
  # A prefix made while only the 32-bit Wine was installed cannot run 64-bit
  # programs: this path is only ever made with both Wines installed.
  if ! scripts/testnet.sh "build/$arch/wineprefix64" \
      ctest --test-dir "build/$arch" -j "$jobs" --output-on-failure "$@"; then
    failed+=("$arch tests")
  fi
  # A filtered run (ctest options given) is someone's quick loop: no smoke run.
  if [ $# -eq 0 ]; then
    echo "=== $arch: benchmark smoke run"
    if ! XO_ARCHS="$arch" scripts/bench.sh --smoke --no-build; then
      failed+=("$arch benchmarks")
    fi
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "all architectures passed"
