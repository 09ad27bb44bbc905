#!/usr/bin/env bash
# Prints each test of the last CTest run of a build that failed, with the end
# of its output, so that a run's last screen says what went wrong.
#   scripts/failed-tests.sh <build dir> [lines per test, default 25]
set -euo pipefail
build=$1
lines=${2:-25}
failed=$build/Testing/Temporary/LastTestsFailed.log
log=$build/Testing/Temporary/LastTest.log
[ -s "$failed" ] || exit 0
cut -d: -f2- "$failed" | while IFS= read -r name; do
  echo "--- $name"
  # The test's output block in the log, its last lines only.
  awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Testing: / {
      rest = $0
      sub(/^[0-9]+\/[0-9]+ Testing: /, "", rest)
      if (rest == name || index(rest, name "  # ") == 1) want = 1
      next
    }
    want && /^Output:$/ { getline; out = 1; next }
    out && /^<end of output>$/ { exit }
    out { print }
  ' "$log" | tail -n "$lines"
done
