#!/bin/sh
# The tour's inside part in the running test network: every section reports
# success, the trace summary counts real lines, and neither the key nor the
# password shows in the transcript or the log.
#   demo_tour_test.sh <demo.sh> <bin dir> <work dir> [community]
set -u
demo=$1
bin=$2
dir=$3
community=${4:-copperly}
rm -rf "$dir"
mkdir -p "$dir"

# Secrets of this run, handed over in the environment, never as arguments.
XO_DEMO_KEY=KeyOfTheTour$$x7
XO_DEMO_PASSWORD=PassOfTheTour$$q3
export XO_DEMO_KEY XO_DEMO_PASSWORD
bash "$demo" --inside --bin "$bin" --work "$dir/tour" --community "$community" >"$dir/transcript" 2>&1
rc=$?

failures=0
check() {  # <what> <command...>
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
sections() { grep -c '^== [0-9]' "$dir/transcript"; }
oks() { grep -c '^  -> ok' "$dir/transcript"; }
check "exit code 0 (was $rc)" [ "$rc" -eq 0 ]
for title in "A device conversation" "Addresses" "Notifications" "A key setting over SNMP" \
             "Passwords" "The trace"; do
  check "section: $title" grep -q "^== [0-9]\. $title" "$dir/transcript"
done
check "six sections, each ok ($(oks) of $(sections))" [ "$(sections)" -eq 6 -a "$(oks)" -eq 6 ]
check "no section failed" sh -c "! grep -q FAILED '$dir/transcript'"
check "the end line" grep -qx 'tour: all 6 sections ok' "$dir/transcript"
check "the trace summary has NET and SNMP rows" \
  sh -c "grep -qE '^  [A-Z|]+ +NET +[1-9]' '$dir/transcript' && grep -qE '^  [A-Z|]+ +SNMP +[1-9]' '$dir/transcript'"
check "the log holds the counted lines" sh -c \
  "[ \"\$(grep -c '^[0-9][0-9][0-9][0-9]-' '$dir/tour/trace.log')\" -eq \"\$(sed -n 's/^  \([0-9]*\) trace lines.*/\1/p' '$dir/transcript')\" ]"
check "the key shows nowhere" sh -c "! grep -rqF '$XO_DEMO_KEY' '$dir/transcript' '$dir/tour/trace.log'"
check "the password shows nowhere" sh -c "! grep -rqF '$XO_DEMO_PASSWORD' '$dir/transcript' '$dir/tour/trace.log'"
if [ $failures -ne 0 ]; then
  echo "--- transcript"; cat "$dir/transcript"
fi
exit $failures
