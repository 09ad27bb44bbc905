#!/bin/sh
# An snmpd that reboots while a host keeps DeZaZURA.dll loaded: it keeps its
# engine ID and counts its boots up across the restart (its persistent
# state in <dir>), and the library, whose time window is then out of date,
# must resynchronise once from the agent's authenticated report.
#   snmpd_restart_test.sh <snmpd_restart_client.exe> <dir> <port>
# The client (under Wine) writes <dir>/restart-now when it wants the
# reboot and waits for <dir>/restarted.
set -u
client=$1
dir=$2
port=$3
rm -rf "$dir"
mkdir -p "$dir/persist" "$dir/mibs" "$dir/conf" "$dir/home"
cat > "$dir/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$port
createUser privSha256 SHA-256 "auth-passphrase-sha256" AES "priv-passphrase-sha256"
rwuser privSha256 priv
CONF
export SNMP_PERSISTENT_DIR="$dir/persist" SNMPCONFPATH="$dir/conf" HOME="$dir/home" MIBS="" MIBDIRS="$dir/mibs"
pid=
start() {
  /usr/sbin/snmpd -f -Lf "$dir/snmpd.log" -C -c "$dir/snmpd.conf,$dir/persist/snmpd.conf" -p "$dir/snmpd.pid" \
    -I -smux,mteTrigger,mteTriggerConf </dev/null >/dev/null 2>&1 &
  pid=$!
  i=0
  until snmpget -v3 -l authPriv -u privSha256 -a SHA-256 -A auth-passphrase-sha256 -x AES -X priv-passphrase-sha256 \
        -r0 -t0.3 -On 127.0.0.1:"$port" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 300 ]; then echo "snmpd did not answer a v3 get on 127.0.0.1:$port within 90 s"; cat "$dir/snmpd.log"; exit 1; fi
    sleep 0.3
  done
}
stop() {
  kill "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}
start
trap stop EXIT
XO_RESTART_DIR=$(winepath -w "$dir") XO_RESTART_PORT=$port wine "$client" &
client_pid=$!
i=0
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -f "$dir/restart-now" ]; then
    rm -f "$dir/restart-now"
    stop  # snmpd saves its boots as it ends
    start
    touch "$dir/restarted"
  fi
  sleep 0.1
done
wait "$client_pid"
