#!/bin/sh
# The tour's inside part in the running test network: every section reports
# success, the trace summary counts real lines, the tour ends with the full
# path of the trace's timeline page, which counts every message of the log,
# and neither the key nor the password shows in the transcript, the log or
# the page.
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
t=$dir/transcript
log=$dir/tour/trace.log
sections() { grep -c '^== [0-9]' "$t"; }
oks() { grep -c '^  -> ok' "$t"; }
none_failed() { ! grep -q FAILED "$t"; }
summary_row() { grep -qE "^  [A-Z|]+ +$1 +[1-9]" "$t"; }  # <component>
counted_lines() { sed -n 's/^  \([0-9]*\) trace lines.*/\1/p' "$t"; }
log_lines() { grep -c '^[0-9][0-9][0-9][0-9]-' "$log"; }
nowhere() { ! grep -qF -- "$1" "$t" "$log"; }  # <text>
page=$dir/tour/timeline.html
page_messages() { sed -n 's/.*id="trace-meta">{"lines":[0-9]*,"messages":\([0-9]*\),.*/\1/p' "$page"; }
last_words() { grep -v '^  -> ok$' "$t" | grep -v '^tour: ' | grep -v '^$' | tail -1; }

check "exit code 0 (was $rc)" [ "$rc" -eq 0 ]
for title in "A device conversation" "Addresses" "Notifications" "A key setting over SNMP" \
             "Passwords" "The trace"; do
  check "section: $title" grep -q "^== [0-9]\. $title" "$t"
done
check "six sections, each ok ($(oks) of $(sections))" [ "$(sections)" -eq 6 -a "$(oks)" -eq 6 ]
check "no section failed" none_failed
check "the end line" grep -qx 'tour: all 6 sections ok' "$t"
check "the trace summary has a NET row" summary_row NET
check "the trace summary has an SNMP row" summary_row SNMP
check "the summary counts the log's lines ($(counted_lines) of $(log_lines))" \
  [ "$(counted_lines)" = "$(log_lines)" ]
check "the key shows nowhere" nowhere "$XO_DEMO_KEY"
check "the password shows nowhere" nowhere "$XO_DEMO_PASSWORD"
check "the tour's last words are the page's full path ($(last_words))" \
  [ "$(last_words)" = "  timeline page: $(realpath "$dir")/tour/timeline.html" ]
check "the page is a page" grep -q '^<!DOCTYPE html>$' "$page"
check "the page counts the log's messages ($(page_messages) of $(log_lines))" \
  [ "$(page_messages)" = "$(log_lines)" ]
check "neither secret shows in the page" eval '! grep -qF -e "$XO_DEMO_KEY" -e "$XO_DEMO_PASSWORD" "$page"'
if [ $failures -ne 0 ]; then
  echo "--- transcript"; cat "$t"
fi
exit $failures
