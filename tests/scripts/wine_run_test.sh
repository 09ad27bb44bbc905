#!/bin/sh
# scripts/wine-run.sh against a scripted `wine` first on PATH, then against
# the real one: a launch that Wine's start.exe could not make is started
# again, at most three tries in all; the program's own results, failures
# included, pass through unchanged and are never started twice.
#   wine_run_test.sh <wine-run.sh> <work dir>
set -u
wine_run=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/bin"

# The fake wine plays one scripted outcome per start, from $dir/plan (one
# word a line: "nostart", "ok", "fail" or "fail-mentioning"), and counts
# starts in $dir/starts.
cat >"$dir/bin/wine" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
n=$(($(cat "$dir/starts" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/starts"
case $(sed -n "${n}p" "$dir/plan") in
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
case_of() {
  name=$1 plan=$2 want_rc=$3 want_starts=$4 want_out=$5
  printf '%s\n' $plan >"$dir/plan"
  rm -f "$dir/starts"
  PATH="$dir/bin:$PATH" bash "$wine_run" prog.exe --gtest_list_tests >"$dir/out" 2>"$dir/err"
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
