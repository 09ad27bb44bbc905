#!/usr/bin/env bash
# Runs one Windows program under Wine, as CTest, the benchmark runner and the
# tour start them:  scripts/wine-run.sh <program.exe> [arguments...]
#
# Two failures of Wine's own, never of the program, are started again; every
# other result, the program's own exit code included, passes through
# unchanged.
#
# 1. Wine starts every program through its start.exe. On a busy machine that
#    launch now and then fails before the program runs at all: start.exe
#    prints on standard output
#      Application could not be started, or no application associated with the specified file.
#      ShellExecuteEx failed: <reason>
#    and exits with 1. That failure is started again, at most three tries in
#    all, with a line that says so.
#
# 2. 32-bit Wine 8 kills its own Unix process with SIGSEGV when a process
#    ends while one of its threads is still starting (the thread is stopped
#    inside Wine's start-up code, whose signal handler then faults). A test
#    program meets it when its last test starts a thread just before the end:
#    GoogleTest's first SCOPED_TRACE on a thread starts a watcher thread. The
#    program had finished by then. So a gtest program (a --gtest_ argument)
#    is given a report file of its own (--gtest_output, unless the caller
#    chose one), and when the loader died of a signal after that report was
#    written whole and says that every test passed, with no crash report of
#    Wine's on standard error (an exception in Windows code, which is the
#    program's), the program is run once more, with a line that says so and
#    why. The line also goes to the file named by XO_WINE_RUN_RERUNS, if set,
#    so that the whole run can count them. Only once: a second death is the
#    result.
set -u

tries=3
work=$(mktemp -d "$(realpath -m "${TMPDIR:-/tmp}")/xo-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out" "$work/err"

args=("$@")
report=
is_gtest=0 no_report=0
for arg in "$@"; do
  case "$arg" in
    # The caller's own report, or a listing, which runs no test.
    --gtest_output*|--gtest_list_tests) no_report=1 ;;
    --gtest_*) is_gtest=1 ;;
  esac
done
if [ $is_gtest = 1 ] && [ $no_report = 0 ] && [ -z "${GTEST_OUTPUT:-}" ]; then
  report=$work/report.xml
  # Wine's drive Z: is the Unix root.
  args+=("--gtest_output=xml:Z:${report//\//\\}")
fi

# Waits until the copier <pid> has ended, for at most 2 s: the program's
# output is all written once this returns, unless a process it left behind
# still holds it. True when it ended.
# The limit is a time, not a count of polls: on a loaded machine each poll
# takes longer, and a count would stretch the wait.
copy_ended() {
  local start=${EPOCHREALTIME/[.,]/}
  while kill -0 "$1" 2>/dev/null; do
    [ $((${EPOCHREALTIME/[.,]/} - start)) -lt 2000000 ] || return 1
    sleep 0.01
  done
  return 0
}

# True when the report is whole (its closing tag written) and counts no
# failed test.
report_says_passed() {
  [ -n "$report" ] && [ -s "$report" ] || return 1
  [ "$(sed -n '$p' "$report" | tr -d '\r')" = "</testsuites>" ] || return 1
  grep -q '^<testsuites tests="[0-9]*" failures="0" disabled="[0-9]*" errors="0"' "$report"
}

# What Wine writes on standard error when Windows code raised an exception
# nobody handled.
wine_crash_report() {
  grep -q -e '^wine: Unhandled ' -e '^Unhandled exception: ' -e '^wine: Call from ' "$work/err.copy"
}

# The program, and the tests it was asked to run.
program_name() {
  local name=$1 arg
  for arg in "$@"; do
    case "$arg" in --gtest_filter=*) name="$name ${arg#--gtest_filter=}" ;; esac
  done
  echo "$name"
}

signal_name() { kill -l "$1" 2>/dev/null || echo "$1"; }

reran=0
try=1
while :; do
  rm -f "$report"
  # Standard output and error go on as they come, and into copies that are
  # read below.
  tee "$work/out.copy" <"$work/out" &
  out_copier=$!
  tee "$work/err.copy" <"$work/err" >&2 &
  err_copier=$!
  wine "${args[@]}" >"$work/out" 2>"$work/err"
  rc=$?
  # A launch that failed leaves nobody writing: the copy ends at once. A
  # program that left a process behind holding its output ran.
  if copy_ended "$out_copier" && [ "$rc" -eq 1 ] && [ "$try" -lt "$tries" ] &&
      grep -q '^ShellExecuteEx failed' "$work/out.copy"; then
    echo "wine-run: Wine could not start $1 (try $try of $tries); starting it again" >&2
    try=$((try + 1))
    continue
  fi
  if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ] && [ $reran = 0 ] && report_says_passed &&
      copy_ended "$err_copier" && ! wine_crash_report; then
    line="wine-run: Wine's loader died of SIG$(signal_name $((rc - 128))) (exit code $rc) after $(program_name "$@") had finished: its test report is whole and says every test passed, and Wine reported no crash in Windows code, so the fault is Wine's own; running it once more"
    echo "$line" >&2
    if [ -n "${XO_WINE_RUN_RERUNS:-}" ]; then echo "$line" >>"$XO_WINE_RUN_RERUNS"; fi
    reran=1
    continue
  fi
  exit "$rc"
done
