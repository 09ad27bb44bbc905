#!/usr/bin/env bash
# Runs one Windows program under Wine, as CTest, the benchmark runner and the
# tour start them:  scripts/wine-run.sh <program.exe> [arguments...]
#
# Wine starts every program through its start.exe. On a busy machine that
# launch now and then fails before the program runs at all: start.exe prints
# on standard output
#   Application could not be started, or no application associated with the specified file.
#   ShellExecuteEx failed: <reason>
# and exits with 1. Only that failure is started again (at most three tries
# in all), with a line that says so; every other result, the program's own
# exit code included, passes through unchanged.
set -u

tries=3
work=$(mktemp -d "${TMPDIR:-/tmp}/xo-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out"

# Waits until the copy of standard output has ended, for at most 2 s: the
# program's output is all written once this returns, unless a process it
# left behind still holds it. True when it ended.
# The limit is a time, not a count of polls: on a loaded machine each poll
# takes longer, and a count would stretch the wait.
copy_ended() {
  local start=${EPOCHREALTIME/[.,]/}
  while kill -0 "$copier" 2>/dev/null; do
    [ $((${EPOCHREALTIME/[.,]/} - start)) -lt 2000000 ] || return 1
    sleep 0.01
  done
  return 0
}

for try in $(seq "$tries"); do
  # Standard output goes on as it comes, and into a copy that is read below.
  tee "$work/out.copy" <"$work/out" &
  copier=$!
  wine "$@" >"$work/out"
  rc=$?
  # A launch that failed leaves nobody writing: the copy ends at once. A
  # program that left a process behind holding its output ran.
  if ! copy_ended || [ "$rc" -ne 1 ] || [ "$try" -eq "$tries" ] ||
      ! grep -q '^ShellExecuteEx failed' "$work/out.copy"; then
    exit "$rc"
  fi
  echo "wine-run: Wine could not start $1 (try $try of $tries); starting it again" >&2
done
