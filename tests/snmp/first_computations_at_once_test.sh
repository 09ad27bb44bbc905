#!/bin/sh
# On a new Wine profile the CryptoAPI has no key set yet: the first
# computations of a scheme-1 response, started at once in several processes,
# all find none and all try to make it. Each of them must still give its
# response. A profile of its own is made for this, and thrown away after.
#   first_computations_at_once_test.sh <challenge_response_test.exe> <processes> <rounds>
set -eu
program=$1 processes=$2 rounds=$3
work=$(mktemp -d /tmp/xo-first-keyset.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
failed=0
round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine wineboot </dev/null >/dev/null 2>&1 || true
  i=1
  while [ "$i" -le "$processes" ]; do
    wine "$program" --gtest_filter=ChallengeResponse.ProvesThePasswordToItsHolder \
      </dev/null >"$work/out.$i" 2>&1 &
    i=$((i + 1))
  done
  wait || true
  i=1
  while [ "$i" -le "$processes" ]; do
    if ! grep -q '^\[  PASSED  \] 1 test' "$work/out.$i"; then
      echo "round $round, process $i of $processes: no response on the new profile" >&2
      sed -n '1,40p' "$work/out.$i" >&2
      failed=1
    fi
    i=$((i + 1))
  done
  wineserver -k >/dev/null 2>&1 || true
  round=$((round + 1))
done
[ "$failed" -eq 0 ] && echo "every first computation gave its response, $rounds rounds of $processes at once"
exit "$failed"
