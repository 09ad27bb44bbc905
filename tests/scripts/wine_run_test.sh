#!/bin/sh
# scripts/wine-run.sh against a scripted `wine` first on PATH, then against
# the real one: a launch that Wine's start.exe could not make is started
# again, at most three tries in all; a gtest program whose loader died of a
# signal after its whole report said every test passed is run once more; the
# program's own results, failures and crashes in Windows code included, pass
# through unchanged and are never started twice.
#   wine_run_test.sh <wine-run.sh> <work dir>
set -u
# The reruns of the fake below are no part of a run's count.
unset XO_WINE_RUN_RERUNS
wine_run=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/bin"

# The fake wine plays one scripted outcome per start, from $dir/plan (one
# word a line, as the cases below name them), and counts starts in
# $dir/starts.
cat >"$dir/bin/wine" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
n=$(($(cat "$dir/starts" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/starts"
# The gtest report asked for (xml:Z:\...), as a Unix path.
report=
for arg in "$@"; do
  case $arg in
    --gtest_output=xml:Z:*) report=$(printf '%s\n' "${arg#--gtest_output=xml:Z:}" | tr '\\' /) ;;
  esac
done
# write_report <failures> <whole: 1 or 0>: a report as gtest writes it.
write_report() {
  [ -n "$report" ] || return 0
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites tests=\"1\" failures=\"$1\" disabled=\"0\" errors=\"0\" time=\"0.001\" timestamp=\"2026-01-02T03:04:05.006\" name=\"AllTests\">"
    echo "  <testsuite name=\"S\" tests=\"1\" failures=\"$1\" disabled=\"0\" skipped=\"0\" errors=\"0\" time=\"0.001\">"
    if [ "$2" = 1 ]; then
      echo '  </testsuite>'
      echo '</testsuites>'
    fi
  } >"$report"
}
# What Wine prints when Windows code raised an exception nobody handled.
crash_report() {
  echo "wine: Unhandled page fault on read access to 00000000 at address 00401234 (thread 0024), starting debugger..." >&2
  echo "Unhandled exception: page fault on read access to 0x00000000 in 32-bit code (0x00401234)." >&2
}
case $(sed -n "${n}p" "$dir/plan") in
  # The loader dies of a signal after the program's whole, passing report.
  segv-after-report) write_report 0 1; echo "[  PASSED  ] 1 test."; kill -SEGV $$ ;;
  # ... before the program finished its report, or when the report counts
  # a failure.
  segv-before-report) write_report 0 0; kill -SEGV $$ ;;
  segv-after-failure) write_report 1 1; echo "[  FAILED  ] 1 test, listed below:"; kill -SEGV $$ ;;
  # Windows code crashed after the report: Wine says so, and the process
  # ends with the exception's code, or (in the second) of a signal.
  windows-crash) write_report 0 1; crash_report; exit 5 ;;
  windows-crash-segv) write_report 0 1; crash_report; kill -SEGV $$ ;;
  # What start.exe prints, on standard output, when it could not start it.
  nostart)
    echo "Application could not be started, or no application associated with the specified file."
    echo "ShellExecuteEx failed: Internal error."
    exit 1 ;;
  ok) echo "ran with: $*"; exit 0 ;;
  fail) echo "a test failed" >&2; exit 1 ;;
  # A program whose own failure output quotes the launcher's words.
  fail-mentioning) echo "  ShellExecuteEx failed: seen in a log"; exit 1 ;;
  # A program that ends, leaving a process behind that still writes: long
  # past wine-run's 2 s wait for the copy, however loaded the machine.
  fail-leaving-writer) (sleep 10; echo "late line") & echo "ShellExecuteEx failed: quoted"; exit 1 ;;
esac
exit 99
FAKE
chmod +x "$dir/bin/wine"

failures=0
# <name> <plan words> <expected exit code> <expected starts> <text expected on stdout or "">
# The program's arguments are $args.
args=--gtest_list_tests
case_of() {
  name=$1 plan=$2 want_rc=$3 want_starts=$4 want_out=$5
  printf '%s\n' $plan >"$dir/plan"
  rm -f "$dir/starts"
  PATH="$dir/bin:$PATH" bash "$wine_run" prog.exe $args >"$dir/out" 2>"$dir/err"
  rc=$?
  starts=$(cat "$dir/starts" 2>/dev/null || echo 0)
  ok=1
  [ "$rc" -eq "$want_rc" ] || ok=0
  [ "$starts" -eq "$want_starts" ] || ok=0
  if [ -n "$want_out" ] && ! grep -qxF "$want_out" "$dir/out"; then ok=0; fi
  if [ $ok = 1 ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: exit code $rc (want $want_rc), starts $starts (want $want_starts)"
    sed 's/^/  out: /' "$dir/out"
    sed 's/^/  err: /' "$dir/err"
    failures=$((failures + 1))
  fi
}

case_of "a program that starts passes through" "ok" 0 1 "ran with: prog.exe --gtest_list_tests"
case_of "a launch that failed is started again" "nostart ok" 0 2 "ran with: prog.exe --gtest_list_tests"
case_of "two failed launches, then the program" "nostart nostart ok" 0 3 ""
case_of "three failed launches give up with Wine's code" "nostart nostart nostart ok" 1 3 ""
case_of "the program's own failure is not started again" "fail ok" 1 1 ""
case_of "a failure that only quotes the words is the program's" "fail-mentioning ok" 1 1 ""
case_of "a program whose process outlives it ran" "fail-leaving-writer ok" 1 1 ""

# A test run: the loader's death after the program's own whole report, and
# everything that only looks like it.
args="--gtest_filter=S.T --gtest_also_run_disabled_tests"
case_of "a loader killed after a passing report runs once more" "segv-after-report ok" 0 2 \
  "[  PASSED  ] 1 test."
case_of "a second death is the result" "segv-after-report segv-after-report ok" 139 2 ""
case_of "a launch failure, a death after the report, then the program" \
  "nostart segv-after-report ok" 0 3 ""
case_of "a death before the report was whole is the result" "segv-before-report ok" 139 1 ""
case_of "a report that counts a failure is the program's" "segv-after-failure ok" 139 1 ""
case_of "a crash in Windows code is never run again" "windows-crash ok" 5 1 ""
case_of "a crash in Windows code that ends in a signal is never run again" \
  "windows-crash-segv ok" 139 1 ""
args="--gtest_filter=S.T --gtest_output=xml:Z:$(printf '%s' "$dir/own.xml" | tr / '\\')"
case_of "with the caller's own report nothing is run again" "segv-after-report ok" 139 1 ""
args="some-argument"
case_of "a program that is no gtest program is not run again" "segv-after-report ok" 139 1 ""

# The run once more is announced on standard error, naming the program and
# its tests, and told to the file that the whole run counts.
printf '%s\n' segv-after-report ok >"$dir/plan"
rm -f "$dir/starts" "$dir/reruns"
XO_WINE_RUN_RERUNS="$dir/reruns" PATH="$dir/bin:$PATH" bash "$wine_run" prog.exe --gtest_filter=S.T \
  2>"$dir/err" >/dev/null
said="wine-run: Wine's loader died of SIGSEGV (exit code 139) after prog.exe S.T had finished: its test report is whole and says every test passed, and Wine reported no crash in Windows code, so the fault is Wine's own; running it once more"
if grep -qxF "$said" "$dir/err" && [ "$(cat "$dir/reruns")" = "$said" ]; then
  echo "ok: the run once more is announced and counted"
else
  echo "FAILED: the run once more is announced and counted:"
  sed 's/^/  err: /' "$dir/err"
  sed 's/^/  reruns: /' "$dir/reruns" 2>/dev/null
  failures=$((failures + 1))
fi

# Each retry says so on standard error, naming the program.
printf '%s\n' nostart ok >"$dir/plan"
rm -f "$dir/starts"
PATH="$dir/bin:$PATH" bash "$wine_run" prog.exe 2>"$dir/err" >/dev/null
if grep -qxF "wine-run: Wine could not start prog.exe (try 1 of 3); starting it again" "$dir/err"; then
  echo "ok: the retry is announced"
else
  echo "FAILED: the retry is announced:"; cat "$dir/err"
  failures=$((failures + 1))
fi

# The real Wine, given a file that is no program: start.exe cannot start it
# and says so in its own words, so every try is made and Wine's code comes
# back. (Run inside the test network, whose Wine prefix is ready.)
echo "not a program" >"$dir/not-a-program.exe"
bash "$wine_run" "$dir/not-a-program.exe" >"$dir/real.out" 2>"$dir/real.err"
rc=$?
tries=$(grep -c '^wine-run: Wine could not start .*not-a-program.exe (try [12] of 3); starting it again$' \
  "$dir/real.err")
if [ "$rc" -eq 1 ] && [ "$tries" -eq 2 ] && grep -q '^ShellExecuteEx failed' "$dir/real.out"; then
  echo "ok: real Wine's launch failure is recognised"
else
  echo "FAILED: real Wine's launch failure is recognised: exit code $rc, $tries retries"
  sed 's/^/  out: /' "$dir/real.out"
  sed 's/^/  err: /' "$dir/real.err"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
