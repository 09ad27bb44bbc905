#!/usr/bin/env bash
# A tour of the library at work under Wine: installs what is missing, builds,
# then, inside the test network, lets the simulator play several devices on
# loopback while the host tool drives XODVNT.dll through every capability.
# One short section per capability, then a summary of the trace that
# XoDbgOut.dll wrote to a file during the tour, and that trace drawn as a
# timeline page (its full path is the tour's last word before the tally).
#   scripts/demo.sh [--arch win32|win64]
#   scripts/demo.sh --inside --bin DIR --work DIR [--community NAME]
#       (the tour alone, in a test network that is already running)
# Secrets: the key sent over SNMP, the device password and the SNMPv3
# passphrases are made up for each run (or taken from XO_DEMO_KEY /
# XO_DEMO_PASSWORD / XO_DEMO_AUTHPASS / XO_DEMO_PRIVPASS) and never shown.
# Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--arch win32|win64]" >&2
  echo "       $0 --inside --bin DIR --work DIR [--community NAME]" >&2
  exit 2
}

arch=win32
inside=
bin=
work=
community=
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
    --inside) inside=1; shift ;;
    --bin) [ $# -ge 2 ] || usage; bin=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --community) [ $# -ge 2 ] || usage; community=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "demo: unknown argument $1" >&2; usage ;;
  esac
done
case "$arch" in
  win32|win64) ;;
  *) echo "demo: --arch takes win32 or win64, not $arch" >&2; exit 2 ;;
esac

if [ -z "$inside" ]; then
  build=build/$arch
  scripts/install-deps.sh
  mkdir -p "$build"
  if [ ! -f "$build/build.ninja" ]; then
    if ! cmake --preset "$arch" >"$build/configure.log" 2>&1; then
      tail -20 "$build/configure.log"
      echo "demo: the $arch build could not be configured" >&2
      exit 1
    fi
  fi
  echo "building $arch (log in $build/build.log) ..."
  if ! cmake --build --preset "$arch" >"$build/build.log" 2>&1; then
    tail -40 "$build/build.log"
    echo "demo: the $arch build failed" >&2
    exit 1
  fi
  for program in xodvnt-host.exe devsim.exe XODVNT.dll; do
    if [ ! -f "$build/bin/$program" ]; then
      echo "demo: $build/bin/$program is missing after the build:" \
        "the $arch build is not complete" >&2
      exit 1
    fi
  done
  c=$(sed -n 's/^XO_SNMP_COMMUNITY:STRING=//p' "$build/CMakeCache.txt")
  start=$(date +%s%N)
  set +e
  # testnet.sh stops this prefix's wineserver when the tour ends, however it ends.
  scripts/testnet.sh "$build/demo-prefix" "$0" --inside --bin "$build/bin" --work "$build/demo" \
    ${c:+--community "$c"}
  rc=$?
  set -e
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf 'tour time (the test network and its Wine prefix included): %d.%03d s\n' \
    $((elapsed / 1000)) $((elapsed % 1000))
  exit $rc
fi

[ -n "$bin" ] && [ -n "$work" ] || usage
[ -f "$bin/xodvnt-host.exe" ] && [ -f "$bin/devsim.exe" ] || {
  echo "demo: no xodvnt-host.exe and devsim.exe in $bin" >&2; exit 1; }
community=${community:-copperly}
bin=$(realpath "$bin")
mkdir -p "$work"
work=$(realpath "$work")
# Only what an earlier tour left there goes: the folder may be the caller's.
rm -f "$work/trace.log" "$work/trace.txt" "$work/transcript" "$work/sim-in" "$work/sim.out" \
  "$work/out" "$work/last" "$work/timeline.html" "$work/timeline.txt"
rm -f "$work/credentials.ini" "$work/passphrases" "$work/password"
rm -rf "$work/mibs" "$work/snmp"
log=$work/trace.log
export XODBGOUT_FILE
XODBGOUT_FILE=$(winepath -w "$log" 2>/dev/null)

# Made-up secrets, letters and digits only, so that no shell or SNMP quoting
# can change them.
secret() {
  local s
  s=$(head -c 60 /dev/urandom | base64 -w0 | tr -dc 'A-Za-z0-9')
  echo "${s:0:20}"
}
key=${XO_DEMO_KEY:-$(secret)}
password=${XO_DEMO_PASSWORD:-$(secret)}
wrong=${password}x
authpass=${XO_DEMO_AUTHPASS:-$(secret)}
privpass=${XO_DEMO_PRIVPASS:-$(secret)}

# Devices, each on a loopback address of its own.
tcp_device=127.0.0.1:16301
udp_port=16331
node_device=127.0.0.51   # found by the node name in its status messages
plain_device=127.0.0.52  # registered by address
key_agent=127.0.0.53:16311
scheme0_agent=127.0.0.54:16321
scheme1_agent=127.0.0.55:16322
v3_agent=127.0.0.56:16341
v3_user=tourist
node=PUMP-7
key_oid=1.3.6.1.4.1.7391.1.1.0

sim=
stop() {
  # The simulator serves until its input closes; a kill is the fallback.
  exec 3>&- 2>/dev/null || true
  rm -f "$work/passphrases" "$work/password"
  if [ -n "$sim" ]; then
    for _ in $(seq 30); do kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=
  fi
}
trap stop EXIT
trap 'echo; echo "tour interrupted"; exit 130' INT TERM

# The devices' password and the v3 device's passphrases go to the simulator
# in files only their owner reads, never on its command line.
(umask 077 && printf '%s\n%s\n' "$authpass" "$privpass" >"$work/passphrases" &&
  printf '%s\n' "$password" >"$work/password")
password_file=$(winepath -w "$work/password" 2>/dev/null)
mkfifo "$work/sim-in"
wine "$bin/devsim.exe" --seconds 120 \
  --tcp listen "$tcp_device" echo \
  --udp "$node_device" "$node_device:$udp_port" node="$node" count=0 interval=200 \
  --udp "$plain_device" "$plain_device:$udp_port" plain="level=42" count=0 interval=200 \
  --snmp "$key_agent" community="$community" \
  --snmp "$scheme0_agent" community="$community" passwordfile="$password_file" scheme=0 \
  --snmp "$scheme1_agent" community="$community" passwordfile="$password_file" scheme=1 \
  --snmp "$v3_agent" user="$v3_user" auth=SHA-256 priv=AES \
    passfile="$(winepath -w "$work/passphrases" 2>/dev/null)" passwordfile="$password_file" scheme=1 \
  <"$work/sim-in" >"$work/sim.out" 2>&1 &
sim=$!
exec 3>"$work/sim-in"
. scripts/await.sh
if ! await_event 120 "$sim" grep -q '^ready' "$work/sim.out"; then
  echo "demo: the simulator did not say ready within 120 s, or ended:"; tr -d '\r' <"$work/sim.out"; exit 1
fi
rm -f "$work/passphrases" "$work/password"  # read once the simulator is ready

echo "XODVNT tour: $bin/xodvnt-host.exe drives XODVNT.dll; devsim.exe plays the devices:"
tr -d '\r' <"$work/sim.out" | sed -n '/^ready/q; s/^/  /p'
echo "The trace goes to $log."

sections=0
failed=0
reasons=
# section <title words...>: starts a section.
trace_lines() { [ -f "$log" ] && grep -c '^[0-9][0-9][0-9][0-9]-' "$log" || echo 0; }
section() {
  sections=$((sections + 1))
  reasons=
  lines_before=$(trace_lines)
  echo
  echo "== $sections. $*"
}
# host <shown command> <input> <arguments...>: runs the host tool with
# <input> on its standard input (no input when empty), shows <shown command>
# in place of the real one, and its output; the output stays in $work/last.
# The tool does not get the simulator's input (fd 3): the simulator stops when
# the tour's shell ends, however it ends.
host() {
  local shown=$1 input=$2
  shift 2
  echo "  \$ xodvnt-host $shown"
  set +e
  if [ -n "$input" ]; then
    printf '%s\n' "$input" | scripts/wine-run.sh "$bin/xodvnt-host.exe" "$@" >"$work/out" 2>&1 3>&-
  else
    scripts/wine-run.sh "$bin/xodvnt-host.exe" "$@" </dev/null >"$work/out" 2>&1 3>&-
  fi
  status=$?
  set -e
  tr -d '\r' <"$work/out" >"$work/last"
  cat "$work/last" >>"$work/transcript"
  sed 's/^/    /' "$work/last"
}
# expect <what> <test...>: one check of the section.
expect() {
  local what=$1
  shift
  if ! "$@"; then reasons="$reasons; $what"; fi
}
not_anywhere() {
  ! grep -qF -e "$key" -e "$password" -e "$authpass" -e "$privpass" "$work/trace.txt" \
    "$work/transcript" "$work/sim.out" 2>/dev/null
}
printed() { grep -qxF -- "$1" "$work/last"; }
printed_re() { grep -qE -- "$1" "$work/last"; }
exited() { [ "$status" -eq "$1" ]; }
verdict() {
  local traced=
  [ -n "$lines_before" ] && traced=" ($(($(trace_lines) - lines_before)) trace lines)"
  if [ -z "$reasons" ]; then
    echo "  -> ok$traced"
  else
    failed=$((failed + 1))
    echo "  -> FAILED:${reasons#;}$traced"
  fi
}

section "A device conversation: open, write, read, close (TCP echo device on $tcp_device)"
host "device ${tcp_device%:*} ${tcp_device#*:} --send hello --read 5" "" \
  device "${tcp_device%:*}" "${tcp_device#*:}" --send hello --read 5
expect "exit code $status" exited 0
expect "the echo read back" printed "read 5 bytes: hello"
verdict

section "Addresses: host name, local address, a name from the hosts file," \
  "the adapter on a device's subnet"
host hostname "" hostname
expect "host name" printed "$(hostname)"
host localaddr "" localaddr
# Wine answers for its own host name with the adapters' addresses, not the hosts file's.
expect "local address" printed_re '^(192\.0\.2\.10|198\.51\.100\.7)$'
host "resolve devnode-a" "" resolve devnode-a
expect "devnode-a" printed 127.0.0.11
host "adapter 192.0.2.77" "" adapter 192.0.2.77
expect "adapter" printed 192.0.2.10
verdict

section "Notifications: $plain_device by address, $node by its node name, then a datagram sent back"
host "listen --port $udp_port --node $node --ip $plain_device --count 6 --seconds 15" "" \
  listen --port "$udp_port" --node "$node" --ip "$plain_device" --count 6 --seconds 15
expect "exit code $status" exited 0
expect "a status message from $node" \
  printed_re " from $node_device:[0-9]+ [0-9]+ bytes node $node: "
expect "a datagram from $plain_device" printed_re " from $plain_device:[0-9]+ 8 bytes: level=42$"
expect "the end" printed "6 datagrams; closed"
# The address the server learned for the node name, and the device's port.
# sed stops at the first match itself: a head in the pipe could end it early
# with a broken pipe, which pipefail would turn into a failed tour.
learned=$(sed -nE "/^.* from ([0-9.]+):([0-9]+) [0-9]+ bytes node $node: .*/{s//\1 \2/p;q}" \
  "$work/last")
if [ -n "$learned" ]; then
  set -- $learned
  host "udp-send $1 $2 hello-$node --reply 3000" "" udp-send "$1" "$2" "hello-$node" --reply 3000
  expect "exit code $status" exited 0
  expect "the device's answer" printed_re "^reply from $1:$2 [0-9]+ bytes: answer:hello-$node$"
  set --
else
  expect "no address learned for $node" false
fi
verdict

section "A key setting over SNMP (agent $key_agent; the value is not shown)"
host "snmp-set $key_agent $key_oid <key of ${#key} characters>" "" \
  snmp-set "$key_agent" "$key_oid" "$key"
expect "exit code $status" exited 0
expect "taken" printed "snmp-set $key_agent $key_oid: value of ${#key} characters taken"
if command -v snmpget >/dev/null; then
  # net-snmp reads the key back; only whether it matches is shown.
  # No MIB files to read: net-snmp would read every file in its MIB folder.
  mkdir -p "$work/mibs"
  got=$(MIBS="" MIBDIRS="$work/mibs" snmpget -On -Oqv -r1 -t2 -v2c -c "$community" "$key_agent" \
    "$key_oid" 2>/dev/null | tr -d '"' || true)
  if [ "$got" = "$key" ]; then
    echo "  snmpget reads the same key back (not shown)"
  else
    echo "  snmpget reads a different value back (not shown)"
    expect "the agent holds the key" false
  fi
fi
verdict

section "Passwords: a right and a wrong one on a scheme-0 ($scheme0_agent)" \
  "and a scheme-1 ($scheme1_agent) device"
for agent in "$scheme0_agent" "$scheme1_agent"; do
  host "verify $agent   (the right password on standard input)" "$password" verify "$agent"
  expect "right password on $agent: exit code $status" exited 0
  expect "right password on $agent" printed verified
  host "verify $agent   (a wrong password on standard input)" "$wrong" verify "$agent"
  expect "wrong password on $agent: exit code $status" exited 1
  expect "wrong password on $agent" printed_re "^xodvnt-host verify: not verified: .* \((status|result) [0-9-]+\)$"
done
verdict

section "SNMPv3 (agent $v3_agent, user $v3_user): a key set and a scheme-1 verification," \
  "authenticated and encrypted (value, password and passphrases not shown)"
# DeZaZURA.dll reads the credentials from this file; its passphrases are
# written protected, never in clear.
export DEZAZURA_CREDENTIALS
DEZAZURA_CREDENTIALS=$(winepath -w "$work/credentials.ini" 2>/dev/null)
host "snmp-credentials set $v3_agent --user $v3_user --auth SHA-256 --priv AES   (the two passphrases on standard input)" \
  "$authpass"$'\n'"$privpass" \
  snmp-credentials set "$v3_agent" --user "$v3_user" --auth SHA-256 --priv AES
expect "snmp-credentials set: exit code $status" exited 0
expect "the entry written" \
  printed "[$v3_agent] set in $DEZAZURA_CREDENTIALS: version 3, user $v3_user, SHA-256, AES"
host "snmp-credentials list" "" snmp-credentials list
expect "the entry listed" \
  printed "[$v3_agent] version 3, user $v3_user, SHA-256, AES, passphrases protected"
in_clear() { grep -qF -e "$authpass" -e "$privpass" "$work/credentials.ini"; }
expect "a passphrase in clear in the credentials file" eval '! in_clear'
host "snmp-set $v3_agent $key_oid <key of ${#key} characters>" "" \
  snmp-set "$v3_agent" "$key_oid" "$key"
expect "snmp-set: exit code $status" exited 0
expect "taken" printed "snmp-set $v3_agent $key_oid: value of ${#key} characters taken"
if command -v snmpget >/dev/null; then
  # net-snmp reads the key back over v3; only whether it matches is shown.
  mkdir -p "$work/mibs" "$work/snmp"
  got=$(MIBS="" MIBDIRS="$work/mibs" SNMPCONFPATH="$work/mibs" SNMP_PERSISTENT_DIR="$work/snmp" \
    snmpget -On -Oqv -r1 -t2 -v3 -l authPriv -u "$v3_user" -a SHA-256 -A "$authpass" -x AES \
    -X "$privpass" "$v3_agent" "$key_oid" 2>/dev/null | tr -d '"' || true)
  if [ "$got" = "$key" ]; then
    echo "  snmpget over SNMPv3 reads the same key back (not shown)"
  else
    echo "  snmpget over SNMPv3 reads a different value back (not shown)"
    expect "the agent holds the key" false
  fi
fi
host "verify $v3_agent   (the right password on standard input)" "$password" verify "$v3_agent"
expect "right password: exit code $status" exited 0
expect "right password" printed verified
host "verify $v3_agent   (a wrong password on standard input)" "$wrong" verify "$v3_agent"
expect "wrong password: exit code $status" exited 1
expect "wrong password" printed "xodvnt-host verify: not verified: the device refused the password (status 10)"
unset DEZAZURA_CREDENTIALS
verdict

stop
section "The trace: $log"
lines_before=
if [ -s "$log" ]; then
  tr -d '\r' <"$log" >"$work/trace.txt"
  # A line: date time [pid/tid] module LEVEL COMPONENT: text; a dump block's
  # first line carries DUMP, its rows start with blanks.
  awk '/^[0-9][0-9][0-9][0-9]-/ {
         total++
         if ($5 == "DUMP:") { dumps++; next }
         sub(/:$/, "", $6); n[$5 " " $6]++
       }
       END {
         printf "  %d trace lines (%d data dumps)\n", total, dumps
         printf "  %-16s %-10s %s\n", "level", "component", "lines"
         for (k in n) { split(k, p, " "); printf "  %-16s %-10s %d\n", p[1], p[2], n[k] }
       }' "$work/trace.txt" |
    { IFS= read -r head; echo "$head"; IFS= read -r cols; echo "$cols"; sort; }
  echo "  full log: $log"
  expect "the trace has NET lines" grep -qE '^[0-9]{4}-.* [A-Z|]+ NET: ' "$work/trace.txt"
  expect "the trace has SNMP lines" grep -qE '^[0-9]{4}-.* [A-Z|]+ SNMP: ' "$work/trace.txt"
  # The secrets reach neither the log nor anything the tour kept.
  expect "a secret reached the files" not_anywhere
  # The same log drawn as a timeline: a lane per thread, a mark per message.
  page=$work/timeline.html
  echo "  \$ xodvnt-host trace $log --html $page"
  set +e
  env -u XODBGOUT_FILE scripts/wine-run.sh "$bin/xodvnt-host.exe" trace "$log" --html "$page" \
    </dev/null >"$work/timeline.txt" 2>&1 3>&-
  status=$?
  set -e
  head -1 "$work/timeline.txt" | tr -d '\r' | sed 's/^/    /'
  expect "trace --html: exit code $status" exited 0
  expect "no timeline page was written" [ -s "$page" ]
  not_in_page() { ! grep -qF -e "$key" -e "$password" "$page"; }
  expect "a secret reached the timeline page" not_in_page
  echo "  timeline page: $page"
else
  expect "no trace was written to $log" false
fi
verdict

echo
if [ "$failed" -eq 0 ]; then
  echo "tour: all $sections sections ok"
else
  echo "tour: $failed of $sections sections FAILED"
  exit 1
fi
