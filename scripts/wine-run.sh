#!/usr/bin/env bash
# Runs one Windows program under Wine, as CTest, the benchmark runner and the
# script tests start them:  scripts/wine-run.sh <program.exe> [arguments...]
#
# Wine starts every program through its start.exe. On a busy machine that
# launch now and then fails before the program runs at all: start.exe prints
#   Application could not be started, or no application associated with the specified file.
#   ShellExecuteEx failed: <reason>
# and exits with 1. Only that failure is started again (at most three tries
# in all), with a line that says so; every other result, the program's own
# exit code included, passes through unchanged.
set -u

tries=3
work=$(mktemp -d "${TMPDIR:-/tmp}/xo-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
errors=$work/stderr
mkfifo "$work/pipe"

for try in $(seq "$tries"); do
  # Standard error goes on as it comes, and into a copy that is read below.
  tee "$errors" <"$work/pipe" >&2 &
  copier=$!
  wine "$@" 2>"$work/pipe"
  rc=$?
  [ "$rc" -eq 1 ] && [ "$try" -lt "$tries" ] || exit "$rc"
  # A launch that failed leaves nobody writing: the copy ends at once. A
  # program that left a process behind holding standard error ran.
  for _ in $(seq 20); do
    kill -0 "$copier" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$copier" 2>/dev/null || ! grep -q '^ShellExecuteEx failed' "$errors"; then
    exit "$rc"
  fi
  echo "wine-run: Wine could not start $1 (try $try of $tries); starting it again" >&2
done
