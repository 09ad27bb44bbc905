#!/bin/sh
# Starts or stops pysnmp's SNMPv3 agent (tests/snmp/pysnmp_agent.py) for the
# interop tests, on a loopback port, with what it writes kept in <dir>.
#   pysnmp_fixture.sh start <dir> <port>      pysnmp_fixture.sh stop <dir>
# Debian's python3 is named: its python3-pysnmp4 is the one installed.
set -eu
command=$1
dir=$2

if [ "$command" = stop ]; then
  if [ -f "$dir/agent.pid" ]; then
    pid=$(cat "$dir/agent.pid")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    rm -f "$dir/agent.pid"
  fi
  exit 0
fi

port=$3
rm -rf "$dir"
mkdir -p "$dir/store" "$dir/home"
HOME="$dir/home" /usr/bin/python3 "$(dirname "$0")/pysnmp_agent.py" "$port" "$dir/store" \
  </dev/null >"$dir/agent.log" 2>&1 &
echo $! > "$dir/agent.pid"

# pysnmp loads its MIBs first: the first start on a machine can take half a
# minute. Ready once a v3 get of its object comes back.
i=0
while [ $i -lt 240 ]; do
  if MIBS="" snmpget -v3 -u privSha256 -l authPriv -a SHA-256 -A auth-passphrase-sha256 -x AES \
       -X priv-passphrase-sha256 -r0 -t0.5 -On 127.0.0.1:"$port" .1.3.6.1.4.1.7391.1.1.0 >/dev/null 2>&1; then
    exit 0
  fi
  kill -0 "$(cat "$dir/agent.pid")" 2>/dev/null || break
  sleep 0.5
  i=$((i + 1))
done
echo "pysnmp's agent did not answer a v3 get on 127.0.0.1:$port within 2 minutes" >&2
cat "$dir/agent.log" >&2 || true
exit 1
