#!/usr/bin/env bash
# Runs every program of bench/programs.list once, inside the test network
# namespace (scripts/bench.sh starts it there), with Debian's snmpd up on a
# loopback port for the SNMP rows. Writes <build>/bench/bench-lines.tsv
# (the BENCH lines of all programs, in order) and each program's output
# beside it. Fails when a program fails or prints no BENCH line.
#   bench/run-benchmarks.sh <build-dir> [--smoke]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
out=$build/bench
mkdir -p "$out"

community=$(sed -n 's/^XO_SNMP_COMMUNITY:STRING=//p' "$build/CMakeCache.txt")
port=16171
fast_port=16172
snmpdir=$out/snmpd
rm -rf "$snmpdir"
mkdir -p "$snmpdir/persist" "$snmpdir/mibs"
# sysContact.0 stays writable: no syscontact line. No saving of state: with
# it snmpd fsyncs about 14 times a set, the rows measure its disk, and on a
# loaded machine it stalls for seconds.
cat > "$snmpdir/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$port
rwcommunity $community 127.0.0.1
# The SNMPv3 benchmark's user (bench/snmp_round_trip/snmpv3_round_trip_bench.cpp).
createUser benchV3 SHA-256 "bench-auth-passphrase" AES "bench-priv-passphrase"
rwuser benchV3 priv
[snmp] noPersistentSave yes
[snmp] noPersistentLoad yes
CONF
SNMP_PERSISTENT_DIR="$snmpdir/persist" MIBS="" MIBDIRS="$snmpdir/mibs" \
  /usr/sbin/snmpd -f -Lf "$snmpdir/snmpd.log" -C -c "$snmpdir/snmpd.conf" -p "$snmpdir/snmpd.pid" \
  -I -smux,mteTrigger,mteTriggerConf </dev/null >/dev/null 2>&1 &
snmpd_pid=$!
# The SNMP benchmarks' own agent, which answers a set at once.
"$out/fast_responder" 127.0.0.1 "$fast_port" </dev/null >/dev/null 2>&1 &
fast_pid=$!
trap 'kill $snmpd_pid $fast_pid 2>/dev/null || true; wait $snmpd_pid $fast_pid 2>/dev/null || true' EXIT
# A generous wait, on the clock: the SNMP programs wait for their peers again
# and say so when one never answers, so a slow start costs time, never the
# run.
. scripts/await.sh
snmpd_answers() {
  MIBS="" snmpget -v2c -c "$community" -r0 -t0.2 -On "127.0.0.1:$port" .1.3.6.1.2.1.1.4.0 >/dev/null 2>&1
}
snmpd_wait=0
await_event 120 "$snmpd_pid" snmpd_answers || snmpd_wait=$?
case $snmpd_wait in
  1) echo "snmpd on 127.0.0.1:$port ended before it answered (log: $snmpdir/snmpd.log); the SNMP programs wait for it again" >&2 ;;
  2) echo "snmpd on 127.0.0.1:$port did not answer within 120 s (log: $snmpdir/snmpd.log); the SNMP programs wait for it again" >&2 ;;
esac
export XO_BENCH_SNMPD=127.0.0.1:$port XO_BENCH_FAST_RESPONDER=127.0.0.1:$fast_port XO_BENCH_COMMUNITY=$community

lines=$out/bench-lines.tsv
: > "$lines"
status=0
# The list comes on its own descriptor: a program that reads its standard
# input must not eat the lines after its own.
while read -r how path <&3; do
  case "$how" in ''|'#'*) continue ;; esac
  name=$(basename "$path")
  [ "$how" = requests-traced ] && name=$name-traced
  echo "--- $name $*"
  program=$build/$path
  if [ ! -x "$program" ] && [ ! -f "$program" ]; then
    echo "$name: not built ($program)" >&2
    status=1
    continue
  fi
  set +e
  case "$how" in
    wine) scripts/wine-run.sh "$program" "$@" > "$out/$name.out" ;;
    # MIBS empty: the reference loads no MIB files, as our programs load none.
    native) MIBS="" MIBDIRS="$snmpdir/mibs" "$program" "$@" > "$out/$name.out" ;;
    # Exact counts: the same with or without --smoke.
    requests) bash "$program" --bench "$build/bench/request_count_probe.exe" > "$out/$name.out" ;;
    # The same with the shipped XoDbgOut.dll beside XODVNT.dll.
    requests-traced) XO_REQUEST_COUNT_HOST=request-counts-traced \
        bash "$program" --bench "$build/bench/request_count_probe.exe" > "$out/$name.out" ;;
    *) echo "$name: unknown kind $how" >&2; false ;;
  esac
  rc=$?
  set -e
  sed -i 's/\r$//' "$out/$name.out"  # Wine's console ends lines with CR LF
  grep -v '^BENCH' "$out/$name.out" || true
  if [ $rc -ne 0 ]; then
    echo "$name: exit code $rc" >&2
    status=1
  fi
  if ! grep -q '^BENCH' "$out/$name.out"; then
    echo "$name: no BENCH line" >&2
    status=1
  fi
  # Seven tab-separated fields, the figures numbers or "-", and an eighth,
  # the blocks' median ratio, where the row was measured in blocks.
  if ! awk -F'\t' '/^BENCH/ && ((NF != 7 && NF != 8) || (NF == 8 && $8 !~ /^[0-9.e+]+$/) || $4 !~ /^(-|[0-9.e+]+)$/ || $5 !~ /^(-|[0-9.e+]+)$/ ||
                                $6 !~ /^(-|[0-9.e+]+)$/ || $7 !~ /^(-|[0-9.e+]+)$/) { bad = 1; print "malformed: " $0 }
                   END { exit bad }' "$out/$name.out" >&2; then
    status=1
  fi
  grep '^BENCH' "$out/$name.out" >> "$lines" || true
done 3< bench/programs.list
exit $status
