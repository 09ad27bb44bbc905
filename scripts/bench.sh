#!/usr/bin/env bash
# Runs every benchmark in one run (bench/programs.list) under Wine, inside the
# test network namespace, and prints one table: the raw figure, ours, the
# bound the library's required work imposes, and the ratio to the bound
# (ours/bound for rates, bound/ours for times: 0.95 or more is the goal),
# for rows measured in interleaved blocks the median of the blocks' ratios
# (the spread is then theirs). Rows in "requests" are exact counts.
# Writes build/<arch>/bench/results.csv with the columns
#   arch,row,unit,raw,ours,bound,ratio,spread_pct      ("-": does not apply)
# and beside it ratios.svg, the run's ratios drawn as one chart: a bar per
# row and architecture of the run, its spread, the 0.95 line (bench/ratio_chart.py).
#   scripts/bench.sh [--smoke] [--no-build]
#   XO_ARCHS="win32" (the default; "win32 win64" for both) picks the builds.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=()
build=1
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=(--smoke) ;;
    --no-build) build=0 ;;
    *) echo "usage: $0 [--smoke] [--no-build]" >&2; exit 2 ;;
  esac
done

status=0
csvs=()
for arch in ${XO_ARCHS:-win32}; do
  dir=build/$arch
  if [ $build = 1 ]; then
    scripts/install-deps.sh
    cmake --preset "$arch" >/dev/null
    cmake --build --preset "$arch"
  fi
  mkdir -p "$dir/bench"
  # The native reference and the SNMP rows' fast responder are built here:
  # the CMake build makes Windows programs.
  gcc -O2 -Wall -Wextra -Werror -o "$dir/bench/netsnmp_bench" \
    bench/snmp_round_trip/netsnmp_bench.c -lnetsnmp
  gcc -O2 -Wall -Wextra -Werror -o "$dir/bench/fast_responder" bench/snmp_round_trip/fast_responder.c

  echo "=== $arch benchmarks ${smoke[*]}"
  if ! scripts/testnet.sh "$dir/wineprefix64" bench/run-benchmarks.sh "$dir" "${smoke[@]}"; then
    status=1
  fi

  csv=$dir/bench/results.csv
  awk -F'\t' -v arch="$arch" -v csv="$csv" '
    function ratio(unit, ours, bound) {
      if (ours == "-" || bound == "-" || ours + 0 <= 0 || bound + 0 <= 0) return "-"
      if (unit ~ /\/s$/) return sprintf("%.2f", ours / bound)
      return sprintf("%.2f", bound / ours)
    }
    BEGIN {
      print "arch,row,unit,raw,ours,bound,ratio,spread_pct" > csv
      printf "\n%-52s %-6s %10s %10s %10s %7s %8s\n", arch " row", "unit", "raw", "ours", "bound", "ratio", "spread%"
    }
    $1 == "BENCH" {
      # Rows measured in interleaved blocks carry the median of their blocks.
      r = NF >= 8 ? sprintf("%.2f", $8) : ratio($3, $5, $6)
      printf "%-52s %-6s %10s %10s %10s %7s %8s\n", $2, $3, $4, $5, $6, r, $7
      printf "%s,\"%s\",%s,%s,%s,%s,%s,%s\n", arch, $2, $3, $4, $5, $6, r, $7 >> csv
    }' "$dir/bench/bench-lines.tsv"
  echo "written: $csv"
  csvs+=("$csv")
done
# One chart of every architecture of the run, beside each table.
for csv in "${csvs[@]}"; do
  chart=$(dirname "$csv")/ratios.svg
  if python3 bench/ratio_chart.py "$chart" "${csvs[@]}"; then echo "written: $chart"; else status=1; fi
done
exit $status
