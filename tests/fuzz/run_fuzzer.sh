#!/bin/sh
# Builds one target of tests/fuzz/targets.txt natively with clang (libFuzzer,
# ASan with leak checks, UBSan) and runs it from its seeds in the tree, in a
# fresh corpus. A crash, a leak, an out-of-bounds access or undefined
# behaviour ends it with a failure and leaves the input in the work folder.
#   tests/fuzz/run_fuzzer.sh <test name> [seconds] [work folder] [libFuzzer options...]
# Seconds 0: no time limit (give -runs=N). Exits 77 without clang.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 <test name> [seconds] [work folder] [libFuzzer options...]" >&2; exit 2; }
name=$1
seconds=${2:-60}
work=${3:-$root/build/fuzz/$name}
[ $# -ge 3 ] && shift 3 || shift $#
command -v clang++-14 >/dev/null || { echo "clang++-14 (with libFuzzer) is not installed"; exit 77; }

line=$(grep -v '^#' "$root/tests/fuzz/targets.txt" | awk -v n="$name" '$1 == n')
[ -n "$line" ] || { echo "no fuzz target $name in tests/fuzz/targets.txt" >&2; exit 2; }
# shellcheck disable=SC2086
fields=$(echo $line)
fuzzer=$(echo "$fields" | cut -d' ' -f2)
seeds=$(echo "$fields" | cut -d' ' -f3)
includes=""
for dir in $(echo "$fields" | cut -d' ' -f4 | tr ',' ' '); do includes="$includes -I$root/$dir"; done
sources=""
for file in $(echo "$fields" | cut -d' ' -f5 | tr ',' ' '); do sources="$sources $root/$file"; done

mkdir -p "$work"
# shellcheck disable=SC2086
clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $includes "$root/$fuzzer" $sources -o "$work/fuzzer"
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$root/$seeds"/* "$work/corpus/"
limit=""
[ "$seconds" -gt 0 ] && limit="-max_total_time=$seconds"
# shellcheck disable=SC2086
exec "$work/fuzzer" $limit -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/" "$@" \
  "$work/corpus"
