#!/bin/sh
# The tour's inside part in the running test network: every section reports
# success, the trace summary counts real lines, the tour ends with the full
# path of the trace's timeline page, which counts every message of the log,
# the SNMPv3 section sets the key and verifies the password through the
# credentials file, and neither the key, the password nor a passphrase shows
# in the transcript, the log, the page or (in clear) the credentials file.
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
XO_DEMO_AUTHPASS=AuthOfTheTour$$k5
XO_DEMO_PRIVPASS=PrivOfTheTour$$m8
export XO_DEMO_KEY XO_DEMO_PASSWORD XO_DEMO_AUTHPASS XO_DEMO_PRIVPASS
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
             "Passwords" "SNMPv3" "The trace"; do
  check "section: $title" grep -q "^== [0-9]\. $title" "$t"
done
check "seven sections, each ok ($(oks) of $(sections))" [ "$(sections)" -eq 7 -a "$(oks)" -eq 7 ]
check "no section failed" none_failed
check "the end line" grep -qx 'tour: all 7 sections ok' "$t"
# The SNMPv3 section, line by line from its title to its verdict.
v3=127.0.0.56:16341
credentials=$(winepath -w "$(realpath "$dir")/tour/credentials.ini" 2>/dev/null)
oid=1.3.6.1.4.1.7391.1.1.0
sed -n '/^== 6\. SNMPv3/,/^  -> /p' "$t" | sed 's/ ([0-9]* trace lines)$/ (N trace lines)/' \
  >"$dir/v3-section"
cat >"$dir/v3-expected" <<EOF
== 6. SNMPv3 (agent $v3, user tourist): a key set and a scheme-1 verification, authenticated and encrypted (value, password and passphrases not shown)
  \$ xodvnt-host snmp-credentials set $v3 --user tourist --auth SHA-256 --priv AES   (the two passphrases on standard input)
    [$v3] set in $credentials: version 3, user tourist, SHA-256, AES
  \$ xodvnt-host snmp-credentials list
    [$v3] version 3, user tourist, SHA-256, AES, passphrases protected
  \$ xodvnt-host snmp-set $v3 $oid <key of ${#XO_DEMO_KEY} characters>
    snmp-set $v3 $oid: value of ${#XO_DEMO_KEY} characters taken
  snmpget over SNMPv3 reads the same key back (not shown)
  \$ xodvnt-host verify $v3   (the right password on standard input)
    verified
  \$ xodvnt-host verify $v3   (a wrong password on standard input)
    xodvnt-host verify: not verified: the device refused the password (status 10)
  -> ok (N trace lines)
EOF
check "the SNMPv3 section's lines" cmp -s "$dir/v3-expected" "$dir/v3-section"
cmp -s "$dir/v3-expected" "$dir/v3-section" || diff "$dir/v3-expected" "$dir/v3-section"
# The set and the verification went to that agent, through the v3 entry.
check "the trace shows the v3 set" grep -qF "SendSnmpString :: IP[$v3] OID[$oid]" "$log"
check "the trace shows the v3 verification" grep -qF "VerifySnmpPassword_Ver1:: IP[$v3]" "$log"
check "the credentials file holds the entry" grep -qxF "[$v3]" "$dir/tour/credentials.ini"
check "the trace summary has a NET row" summary_row NET
check "the trace summary has an SNMP row" summary_row SNMP
check "the summary counts the log's lines ($(counted_lines) of $(log_lines))" \
  [ "$(counted_lines)" = "$(log_lines)" ]
check "the key shows nowhere" nowhere "$XO_DEMO_KEY"
check "the password shows nowhere" nowhere "$XO_DEMO_PASSWORD"
check "the auth passphrase shows nowhere" nowhere "$XO_DEMO_AUTHPASS"
check "the privacy passphrase shows nowhere" nowhere "$XO_DEMO_PRIVPASS"
check "no passphrase in clear in the credentials file" \
  eval '! grep -qF -e "$XO_DEMO_AUTHPASS" -e "$XO_DEMO_PRIVPASS" "$dir/tour/credentials.ini"'
check "the tour's last words are the page's full path ($(last_words))" \
  [ "$(last_words)" = "  timeline page: $(realpath "$dir")/tour/timeline.html" ]
check "the page is a page" grep -q '^<!DOCTYPE html>$' "$page"
check "the page counts the log's messages ($(page_messages) of $(log_lines))" \
  [ "$(page_messages)" = "$(log_lines)" ]
check "no secret shows in the page" eval '! grep -qF -e "$XO_DEMO_KEY" -e "$XO_DEMO_PASSWORD" \
  -e "$XO_DEMO_AUTHPASS" -e "$XO_DEMO_PRIVPASS" "$page"'
if [ $failures -ne 0 ]; then
  echo "--- transcript"; cat "$t"
fi
exit $failures
