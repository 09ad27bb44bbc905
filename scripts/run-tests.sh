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
# What failed, told again at the very end: the last screen of a long run.
summary=$(mktemp)
# The programs that scripts/wine-run.sh ran once more because Wine's loader
# died after they had finished, also told at the end, counted.
reruns=()
trap 'rm -f "$summary"' EXIT
for arch in ${XO_ARCHS:-win32 win64}; do
  echo "=== $arch: build"
  cmake --preset "$arch"
  cmake --build --preset "$arch"
  export XO_WINE_RUN_RERUNS=$PWD/build/$arch/wine-reruns.txt
  : >"$XO_WINE_RUN_RERUNS"
  reruns+=("$XO_WINE_RUN_RERUNS")
  echo "=== $arch: tests"
  # A prefix made while only the 32-bit Wine was installed cannot run 64-bit
  # programs: this path is only ever made with both Wines installed.
  if ! scripts/testnet.sh "build/$arch/wineprefix64" \
      ctest --test-dir "build/$arch" -j "$jobs" --output-on-failure "$@"; then
    failed+=("$arch tests")
    { echo "== $arch: tests that failed, each with the end of its output"
      scripts/failed-tests.sh "build/$arch"; } >>"$summary"
  fi
  # A filtered run (ctest options given) is someone's quick loop: no smoke run.
  if [ $# -eq 0 ]; then
    echo "=== $arch: benchmark smoke run"
    errors=build/$arch/bench/smoke-errors.txt
    mkdir -p "build/$arch/bench"
    bench_ok=1
    XO_ARCHS="$arch" scripts/bench.sh --smoke --no-build 2>"$errors" || bench_ok=0
    cat "$errors" >&2
    if [ $bench_ok = 0 ]; then
      failed+=("$arch benchmarks")
      { echo "== $arch: what the benchmark smoke run reported"; cat "$errors"; } >>"$summary"
    fi
  fi
done

for file in "${reruns[@]}"; do
  if [ -s "$file" ]; then
    echo "$(wc -l <"$file") program(s) run once more after Wine's loader died once they had finished ($file):" >&2
    cat "$file" >&2
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  cat "$summary" >&2
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "all architectures passed"
