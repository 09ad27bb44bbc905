#!/bin/sh
# Runs the fuzz targets of tests/fuzz/targets.txt (all, or the ones named)
# for a number of inputs each, natively, and prints each one's figures. The
# work folders (fuzzer, corpus, any crash input) are build/fuzz-long/<name>.
#   scripts/fuzz.sh [inputs per target, default 10000000] [test name...]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-10000000}
[ $# -ge 1 ] && shift
names=$*
[ -n "$names" ] || names=$(grep -v '^#' tests/fuzz/targets.txt | awk 'NF { print $1 }')
status=0
for name in $names; do
  work=build/fuzz-long/$name
  mkdir -p "$work"
  if sh tests/fuzz/run_fuzzer.sh "$name" 0 "$work" -runs="$runs" >"$work/log" 2>&1; then
    result=passed
  else
    result="FAILED (see $work/log)"
    status=1
  fi
  echo "$name: $result;" \
    "$(grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" |
       sed 's/stat:://' | tr -s ' ' | tr '\n' ' ')"
done
exit $status
