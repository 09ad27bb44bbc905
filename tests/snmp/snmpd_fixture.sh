#!/bin/sh
# Starts or stops Debian's snmpd for the interop tests, on a loopback port,
# with everything it writes kept in <dir>.
#   snmpd_fixture.sh start <dir> <port> <subtree-script> [community [v3]]
# The community (the library's build setting) may write the device subtree.
# With v3, the agent also has SNMPv3 users, each with its own passphrases
# (the tests' tables hold them): privSha, privSha256, privSha384, privSha512 (authPriv
# with AES) and authOnly (authNoPriv), all of whom may write.
#   snmpd_fixture.sh stop <dir>
# The waits are on snmpd's own events, with limits on the clock
# (XO_SNMPD_LIMIT seconds, 120 unless told), and say what they waited for.
set -eu
command=$1
dir=$2
. "$(dirname "$0")/../../scripts/await.sh"
limit=${XO_SNMPD_LIMIT:-120}

if [ "$command" = stop ]; then
  if [ -f "$dir/snmpd.pid" ]; then
    pid=$(cat "$dir/snmpd.pid")
    gone() { ! kill -0 "$pid" 2>/dev/null; }
    kill "$pid" 2>/dev/null || true
    if ! await_event "$limit" - gone; then
      echo "snmpd ($pid) did not end within $limit s of SIGTERM; killing it" >&2
      kill -9 "$pid" 2>/dev/null || true
      await_event "$limit" - gone || { echo "snmpd ($pid) did not end after SIGKILL" >&2; exit 1; }
    fi
    rm -f "$dir/snmpd.pid"
  fi
  exit 0
fi

port=$3
script=$4
community=${5:-copperly}
v3=${6:-}
rm -rf "$dir"
mkdir -p "$dir/store" "$dir/persist" "$dir/mibs" "$dir/conf" "$dir/home"
cat > "$dir/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$port
# The device's community may write the device subtree, and nothing else.
rwcommunity $community 127.0.0.1 .1.3.6.1.4.1.7391
rocommunity public 127.0.0.1
pass_persist .1.3.6.1.4.1.7391 $script
# No saving of state: snmpd would otherwise write and fsync its persistent
# file on every set, and stall for seconds on a loaded machine.
[snmp] noPersistentSave yes
[snmp] noPersistentLoad yes
CONF
if [ "$v3" = v3 ]; then
  cat >> "$dir/snmpd.conf" <<CONF
createUser privSha SHA "auth-passphrase-sha" AES "priv-passphrase-sha"
createUser privSha256 SHA-256 "auth-passphrase-sha256" AES "priv-passphrase-sha256"
createUser privSha384 SHA-384 "auth-passphrase-sha384" AES "priv-passphrase-sha384"
createUser privSha512 SHA-512 "auth-passphrase-sha512" AES "priv-passphrase-sha512"
createUser authOnly SHA-256 "auth-passphrase-only"
rwuser privSha priv
rwuser privSha256 priv
rwuser privSha384 priv
rwuser privSha512 priv
rwuser authOnly auth
CONF
fi

# snmpd (-C: only the file given) and the probes below keep to this run's
# folders, whatever the machine holds.
export SNMP_PERSISTENT_DIR="$dir/persist" SNMPCONFPATH="$dir/conf" HOME="$dir/home" MIBS="" \
  MIBDIRS="$dir/mibs" DEVICE_SUBTREE_STORE="$dir/store"
/usr/sbin/snmpd -f -Lf "$dir/snmpd.log" -C -c "$dir/snmpd.conf" -p "$dir/snmpd.pid" \
  -I -smux,mteTrigger,mteTriggerConf </dev/null >/dev/null 2>&1 &
snmpd=$!

# Ready once it answers, and once the subtree helper has written its store.
answers() {
  snmpget -v2c -c public -r0 -t0.2 -On 127.0.0.1:"$port" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 &&
    snmpget -v2c -c "$community" -r0 -t0.5 -On 127.0.0.1:"$port" .1.3.6.1.4.1.7391.1.3.0 >/dev/null 2>&1 &&
    [ -f "$dir/snmpd.pid" ]
}
result=0
await_event "$limit" "$snmpd" answers || result=$?
[ $result = 0 ] && exit 0
if [ $result = 1 ]; then
  echo "snmpd ended before it answered on 127.0.0.1:$port" >&2
else
  echo "snmpd did not answer on 127.0.0.1:$port (the public and the device community) within $limit s" >&2
  kill "$snmpd" 2>/dev/null || true
fi
cat "$dir/snmpd.log" >&2 || true
exit 1
