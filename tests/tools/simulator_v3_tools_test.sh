#!/bin/sh
# The device simulator as an SNMPv3 device (devsim.exe --snmp ... user=...)
# against net-snmp's snmpget and snmpset, then the host tool: its
# snmp-credentials set writes the credentials file, and snmp-set goes
# through XODVNT.dll and DeZaZURA.dll in v3 to the simulator.
#   simulator_v3_tools_test.sh <devsim.exe> <xodvnt-host.exe> <port> <work dir>
set -u
devsim=$1
host=$2
port=$3
dir=$4
agent=127.0.0.1:$port
authpass="devsim-auth-passphrase"
privpass="devsim-priv-passphrase"
devpass="devsim-Device-Passw0rd"
rm -rf "$dir"
mkdir -p "$dir/mibs" "$dir/conf" "$dir/persist" "$dir/home"
export MIBS="" MIBDIRS="$dir/mibs" SNMPCONFPATH="$dir/conf" SNMP_PERSISTENT_DIR="$dir/persist" \
  HOME="$dir/home"

# The passphrases and the device's password reach the simulator in files of
# the owner's, never on its command line.
(umask 077 && printf '%s\n%s\n' "$authpass" "$privpass" >"$dir/passphrases" &&
  printf '%s\n' "$devpass" >"$dir/password")
mkfifo "$dir/in"
wine "$devsim" --snmp "$agent" user=tester auth=SHA-256 priv=AES passfile="$(winepath -w "$dir/passphrases" 2>/dev/null)" \
  passwordfile="$(winepath -w "$dir/password" 2>/dev/null)" scheme=1 <"$dir/in" >"$dir/out" 2>&1 &
sim=$!
exec 3>"$dir/in"  # devsim ends when its input closes
stop() {
  exec 3>&-
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT

i=0
until grep -q '^ready' "$dir/out" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 400 ] || ! kill -0 "$sim" 2>/dev/null; then
    echo "devsim did not get ready within 20 s:"; cat "$dir/out"; exit 1
  fi
  sleep 0.05
done

failures=0
# No process's command line holds a passphrase or the device's password (the
# files hold the patterns, so that grep's own command line does not).
held=$(grep -l -a -F -f "$dir/passphrases" -f "$dir/password" /proc/[0-9]*/cmdline 2>/dev/null || true)
if [ -n "$held" ]; then
  echo "FAIL a command line holds a passphrase or the password: $held"; failures=$((failures + 1))
fi
answer_lines() {
  grep -E '^(\.[0-9]|Error in packet|Reason: |Failed object: |Timeout: |Authentication failed|snmpget: |snmpset: )' || true
}
expect() {
  description=$1; expected=$2; shift 2
  case $1 in
    snmpget|snmpset) actual=$("$@" 2>&1 | answer_lines) ;;
    *) actual=$("$@" 2>&1 | tr -d "\r") ;;
  esac
  if [ "$actual" = "$expected" ]; then
    echo "ok   $description"
  else
    echo "FAIL $description"; echo "  expected: $expected"; echo "  actual:   $actual"
    failures=$((failures + 1))
  fi
}
v3="-v3 -l authPriv -u tester -a SHA-256 -A $authpass -x AES -X $privpass"
get="snmpget -On -r1 -t1"
set="snmpset -On -r1 -t1"
B=.1.3.6.1.4.1.7391

expect "v3 get of the read-only default" "$B.1.3.0 = STRING: \"fixed\"" $get $v3 $agent $B.1.3.0
expect "v3 set of a string" "$B.1.1.0 = STRING: \"v3 key text\"" $set $v3 $agent $B.1.1.0 s "v3 key text"
expect "v3 get reads it back" "$B.1.1.0 = STRING: \"v3 key text\"" $get $v3 $agent $B.1.1.0
expect "v3 set of the read-only object" "Error in packet.
Reason: notWritable (That object does not support modification)
Failed object: $B.1.3.0" $set $v3 $agent $B.1.3.0 s other
expect "a wrong auth passphrase is refused" "snmpget: Authentication failure (incorrect password, community or key)" \
  snmpget -On -r0 -t1 -v3 -l authPriv -u tester -a SHA-256 -A wrong-auth-passphrase -x AES -X $privpass $agent $B.1.3.0
expect "an unknown user is refused" "snmpget: Unknown user name" \
  snmpget -On -r0 -t1 -v3 -l authPriv -u nobody -a SHA-256 -A $authpass -x AES -X $privpass $agent $B.1.3.0
expect "a v3 device answers no v2c" "Timeout: No Response from $agent." \
  snmpget -On -r0 -t0.5 -v2c -c copperly $agent $B.1.3.0

# The host tool writes the credentials, then sets through DeZaZURA.dll in v3.
export DEZAZURA_CREDENTIALS="$(winepath -w "$dir/credentials.ini" 2>/dev/null)"
expect "snmp-credentials set" "[$agent] set in $DEZAZURA_CREDENTIALS: version 3, user tester, SHA-256, AES" \
  sh -c "printf '%s\n%s\n' '$authpass' '$privpass' | wine '$host' snmp-credentials set $agent --user tester --auth SHA-256 --priv AES"
secret="Key-5ecret-V3"
expect "host tool sets a string over v3" "snmp-set $agent $B.1.2.0: value of 13 characters taken" \
  wine "$host" snmp-set $agent $B.1.2.0 "$secret"
expect "the host tool's value arrived" "$B.1.2.0 = STRING: \"$secret\"" $get $v3 $agent $B.1.2.0
expect "snmp-credentials list" "[$agent] version 3, user tester, SHA-256, AES, passphrases protected" \
  wine "$host" snmp-credentials list
expect "the device's password from its file verifies over v3" "verified" \
  sh -c "printf '%s\n' '$devpass' | wine '$host' verify $agent"

# No passphrase or value in the file, the simulator's output or the trace.
wine "$host" --trace snmp-set $agent $B.1.2.0 "$secret" >"$dir/traced" 2>&1

# DeZaZURA.dll's own failures in its words, from snmp-set (which reads the
# number back from its trace) and from verify (whose result it is), with exit
# code 1: a user the device does not know, then a file that cannot be used.
# Both with and without a trace file of the caller's.
stranger="$dir/stranger.ini"
export DEZAZURA_CREDENTIALS="$(winepath -w "$stranger" 2>/dev/null)"
printf '%s\n%s\n' "$authpass" "$privpass" |
  wine "$host" snmp-credentials set $agent --user nobody --auth SHA-256 --priv AES >/dev/null 2>&1
broken="$dir/broken.ini"
printf '[default]\nversion=9\n' >"$broken"
tracefile="$dir/caller-trace.log"
wintrace=$(winepath -w "$tracefile" 2>/dev/null)
for case in \
  "$stranger|-6|the device knows no such SNMPv3 user" \
  "$broken|-11|the SNMP credentials file cannot be used (xodvnt-host snmp-credentials check says why)"; do
  file=${case%%|*}; rest=${case#*|}; number=${rest%%|*}; words=${rest#*|}
  export DEZAZURA_CREDENTIALS="$(winepath -w "$file" 2>/dev/null)"
  for trace in "" "--trace-file '$wintrace'"; do
    what="$(basename "$file")${trace:+ with a trace file}"
    expect "snmp-set: $what" \
      "xodvnt-host snmp-set: value of 13 characters not taken: $words (SNMP result $number, result 0)
exit 1" \
      sh -c "wine '$host' $trace snmp-set $agent $B.1.2.0 '$secret' 2>&1; echo exit \$?"
    expect "verify: $what" "xodvnt-host verify: not verified: $words (result $number)
exit 1" \
      sh -c "echo '$secret' | wine '$host' $trace verify $agent 2>&1; echo exit \$?"
  done
done
# The command's own trace file is gone again; the caller's holds the line.
temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
expect "no temporary trace file left in $temp" "" sh -c "ls '$temp' | grep '^xodvnt-host-' || true"
expect "the caller's trace file has the Load error" \
  "SendSKeySettingToDevice:: Snmp Load Error[-11] To[$agent]" \
  sh -c "tr -d '\r' <'$tracefile' | sed -n 's/.*SNMP: //p' | grep 'Snmp Load Error' | tail -1"

for where in "$dir/credentials.ini" "$dir/out" "$dir/traced" "$tracefile" "$stranger"; do
  if grep -q -e "$authpass" -e "$privpass" -e "$devpass" -e "$secret" -e "v3 key text" "$where"; then
    echo "FAIL $where holds a passphrase or a value"; failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
