#!/bin/sh
# Builds the codec's fuzz target natively with clang (libFuzzer, ASan, UBSan)
# and runs it for a while from a few seed messages.
#   tests/companions/snmp-codec/fuzz/run_fuzzer.sh [seconds] [work dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
codec=$here/../../../../companions/snmp-codec
seconds=${1:-60}
work=${2:-$here/../../../../build/fuzz-snmp-codec}
mkdir -p "$work/corpus"
command -v clang++-14 >/dev/null || { echo "clang++-14 (with libFuzzer) is not installed"; exit 77; }
clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$codec" "$here/decode_fuzzer.cpp" "$codec/ber.cpp" "$codec/oid_text.cpp" "$codec/message.cpp" \
  -o "$work/decode_fuzzer"
# Seeds: a get and a response with every value type.
printf '\060\047\002\001\001\004\006public\240\032\002\002\022\064\002\001\000\002\001\000\060\016\060\014\006\010\053\006\001\002\001\001\001\000\005\000' \
  > "$work/corpus/get"
printf '\060\055\002\001\001\004\001c\242\045\002\001\007\002\001\000\002\001\000\060\032\060\006\006\001\053\101\001\005\060\006\006\001\053\100\004\177\000\000\001\060\010\006\001\053\006\003\053\006\001' \
  > "$work/corpus/response"
printf '\060\034\002\001\000\004\000\243\025\002\001\001\002\001\000\002\001\000\060\012\060\010\006\001\123\002\003\200\000\000' \
  > "$work/corpus/set"
"$work/decode_fuzzer" -max_total_time="$seconds" -max_len=2048 "$work/corpus"
