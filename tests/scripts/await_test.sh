#!/bin/sh
# scripts/await.sh: an event that comes late is still seen, however many
# tries it took; a peer that ended is told from a limit that passed; the
# limit is a time on the clock.
#   await_test.sh <scripts/await.sh> <work dir>
set -u
. "$1"
dir=$2
rm -rf "$dir"
mkdir -p "$dir"

failures=0
# <name> <expected result> <least seconds> <most seconds> <command...>
case_of() {
  name=$1 want=$2 least=$3 most=$4
  shift 4
  start=$(date +%s)
  "$@"
  got=$?
  took=$(($(date +%s) - start))
  if [ "$got" -eq "$want" ] && [ "$took" -ge "$least" ] && [ "$took" -le "$most" ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: result $got (want $want) after $took s (want $least..$most s)"
    failures=$((failures + 1))
  fi
}

# A file that appears after 3 s, each try slowed to 0.3 s as on a loaded
# machine: ten tries' worth of a 50 ms poll count would have given up.
slow_look() { sleep 0.3; [ -f "$dir/$1" ]; }
(sleep 3; touch "$dir/late") &
case_of "an event after many slow tries is seen" 0 2 50 await_event 120 - slow_look late

# A peer that ends without the event: told at once, not at the limit.
sh -c 'sleep 1' &
peer=$!
case_of "a peer that ended is told apart from the limit" 1 0 30 await_event 120 "$peer" slow_look never

# A live peer and no event: the limit, on the clock.
sleep 60 &
peer=$!
case_of "a limit that passed" 2 2 30 await_event 2 "$peer" slow_look never
kill "$peer"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
