#!/bin/sh
# Builds the status message reader's fuzz target natively with clang
# (libFuzzer, ASan, UBSan) and runs it for a while from the seeds in corpus/.
#   tests/udp/fuzz/run_fuzzer.sh [seconds] [work dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../../../src
seconds=${1:-60}
work=${2:-$here/../../../build/fuzz-status-message}
command -v clang++-14 >/dev/null || { echo "clang++-14 (with libFuzzer) is not installed"; exit 77; }
mkdir -p "$work/corpus"
cp "$here"/corpus/* "$work/corpus/"
clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$here/status_message_fuzzer.cpp" "$src/udp/status_message.cpp" \
  -o "$work/status_message_fuzzer"
"$work/status_message_fuzzer" -max_total_time="$seconds" -max_len=512 "$work/corpus"
