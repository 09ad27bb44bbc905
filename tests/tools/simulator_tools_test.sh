#!/bin/sh
# net-snmp's snmpget and snmpset against the device simulator's SNMP agent
# (devsim.exe under Wine), each answer compared with what it must be.
# Then the host tool's snmp-set, through XODVNT.dll and DeZaZURA.dll.
#   simulator_tools_test.sh <devsim.exe> <xodvnt-host.exe> <port> <work dir> [community]
# The community is the library's build setting, which the host tool speaks.
set -u
devsim=$1
host=$2
port=$3
dir=$4
community=${5:-copperly}
agent=127.0.0.1:$port
rm -rf "$dir"
mkdir -p "$dir/mibs" "$dir/conf" "$dir/persist" "$dir/home"
# net-snmp's tools read their configuration and keep their state in folders
# of this run only: nothing the machine holds, or lacks, changes an answer
# (a first run elsewhere prints "Created directory: ..." beside it).
export MIBS="" MIBDIRS="$dir/mibs" SNMPCONFPATH="$dir/conf" SNMP_PERSISTENT_DIR="$dir/persist" \
  HOME="$dir/home"

mkfifo "$dir/in"
wine "$devsim" --snmp "$agent" community="$community" readonly:1.3.6.1.4.1.7391.2.1.0=model-x \
  <"$dir/in" >"$dir/out" 2>&1 &
sim=$!
exec 3>"$dir/in"  # devsim ends when its input closes
stop() {
  exec 3>&-
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT

. "$(dirname "$0")/../../scripts/await.sh"
sim_ready() { grep -q '^ready' "$dir/out" 2>/dev/null; }
if ! await_event 45 "$sim" sim_ready; then
  echo "devsim did not say ready within 45 s, or ended:"; cat "$dir/out"; exit 1
fi

failures=0
# The lines of a net-snmp tool's output that carry its answer: a value, an
# error report, a time-out.
answer_lines() {
  grep -E '^(\.[0-9]|Error in packet|Reason: |Failed object: |Timeout: )' || true
}
# expect <description> <expected output> <command...>
expect() {
  description=$1; expected=$2; shift 2
  case $1 in
    snmpget|snmpset) actual=$("$@" 2>&1 | answer_lines) ;;
    *) actual=$("$@" 2>&1 | tr -d "\r") ;;  # Wine writes CRLF
  esac
  if [ "$actual" = "$expected" ]; then
    echo "ok   $description"
  else
    echo "FAIL $description"; echo "  expected: $expected"; echo "  actual:   $actual"
    failures=$((failures + 1))
  fi
}
get="snmpget -On -r1 -t1"
set="snmpset -On -r1 -t1"
B=.1.3.6.1.4.1.7391

expect "v2c get of the read-only default" "$B.1.3.0 = STRING: \"fixed\"" $get -v2c -c "$community" $agent $B.1.3.0
expect "v2c get of an object given on the command line" "$B.2.1.0 = STRING: \"model-x\"" \
  $get -v2c -c "$community" $agent $B.2.1.0
expect "v2c get of the integer" "$B.1.4.0 = INTEGER: 42" $get -v2c -c "$community" $agent $B.1.4.0
expect "v2c set of a string" "$B.1.1.0 = STRING: \"new key text\"" \
  $set -v2c -c "$community" $agent $B.1.1.0 s "new key text"
expect "v2c get reads the string back" "$B.1.1.0 = STRING: \"new key text\"" $get -v2c -c "$community" $agent $B.1.1.0
expect "v1 set creates an object under the subtree" "$B.7.7.0 = Hex-STRING: 00 FF 41 " \
  $set -v1 -c "$community" $agent $B.7.7.0 x 00ff41
expect "v1 get reads it back" "$B.7.7.0 = Hex-STRING: 00 FF 41 " $get -v1 -c "$community" $agent $B.7.7.0
expect "v2c set of an integer" "$B.1.4.0 = INTEGER: -17" $set -v2c -c "$community" $agent $B.1.4.0 i -17
expect "v2c get of an unknown object" "$B.9.9.0 = No Such Object available on this agent at this OID" \
  $get -v2c -c "$community" $agent $B.9.9.0
expect "v1 get of an unknown object" "Error in packet
Reason: (noSuchName) There is no such variable name in this MIB.
Failed object: $B.9.9.0" $get -v1 -c "$community" $agent $B.9.9.0
expect "v2c set of the read-only object" "Error in packet.
Reason: notWritable (That object does not support modification)
Failed object: $B.1.3.0" $set -v2c -c "$community" $agent $B.1.3.0 s other
expect "v2c set of the wrong type" "Error in packet.
Reason: wrongType (The set datatype does not match the data type the agent expects)
Failed object: $B.1.4.0" $set -v2c -c "$community" $agent $B.1.4.0 s text
expect "read-only object unchanged" "$B.1.3.0 = STRING: \"fixed\"" $get -v2c -c "$community" $agent $B.1.3.0
expect "wrong community is not answered" "Timeout: No Response from $agent." \
  snmpget -On -r0 -t0.5 -v2c -c public $agent $B.1.3.0

# The host tool: the value arrives, is never shown, and a refusal fails.
secret="Key-5ecret-A5"
expect "host tool sets a string" "snmp-set $agent $B.1.2.0: value of 13 characters taken" \
  wine "$host" snmp-set $agent $B.1.2.0 "$secret"
expect "the host tool's value arrived" "$B.1.2.0 = STRING: \"$secret\"" $get -v2c -c "$community" $agent $B.1.2.0
expect "host tool on a read-only object" "xodvnt-host snmp-set: value of 13 characters not taken: the device at $agent refused the value or gave no answer within 2800 ms; --trace shows which (result 0)" \
  wine "$host" snmp-set $agent $B.1.3.0 "$secret"
wine "$host" snmp-set $agent $B.1.3.0 "$secret" >/dev/null 2>&1
expect "host tool's exit code on a refusal" "1" echo $?
expect "host tool's exit code for missing arguments" "2" sh -c "wine '$host' snmp-set $agent >/dev/null 2>&1; echo \$?"

# Neither the simulator nor the host tool, traced or not, shows a value.
wine "$host" --trace snmp-set $agent $B.1.2.0 "$secret" >"$dir/traced" 2>&1
if grep -q "new key text\|$secret" "$dir/out"; then
  echo "FAIL the simulator printed a value"; failures=$((failures + 1))
fi
if grep -q "$secret" "$dir/traced"; then
  echo "FAIL the host tool or its trace showed the value"; failures=$((failures + 1))
fi
if ! grep -q "SendSnmpString" "$dir/traced"; then
  echo "FAIL the traced run wrote no trace"; failures=$((failures + 1))
fi
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
