#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace, with a Wine
# server of its own: loopback, two veth adapters on documentation-range
# subnets, a test hosts file and a resolver that names only loopback, so
# results are the same on every machine and nothing leaves it.
#   scripts/testnet.sh <wineprefix> <command...>
# Needs root (unshare).
set -euo pipefail

if [ "${XO_IN_TESTNET:-}" != 1 ]; then
  [ $# -ge 2 ] || { echo "usage: $0 <wineprefix> <command...>" >&2; exit 2; }
  prefix=$(realpath -m "$1")
  mkdir -p "$prefix"
  # A wineserver of this prefix started outside would serve the host's network.
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  export XO_IN_TESTNET=1
  exec unshare --net --mount -- "$0" "$@"
fi

prefix=$(realpath -m "$1"); shift
mount --make-rprivate /

ip link set lo up
# Devices on UDP: each 127.0.0.x (2..63) is an address of its own, whose route
# names it as the source. Wine binds a UDP socket that asks for one address
# to any address instead, so a device sends to its own address and the route
# makes that its source.
for i in $(seq 2 63); do ip addr add "127.0.0.$i/32" dev lo; done
ip link add xo-eth0 type veth peer name xo-eth1
ip addr add 192.0.2.10/24 dev xo-eth0
ip addr add 198.51.100.7/24 dev xo-eth1
ip link set xo-eth0 up
ip link set xo-eth1 up

etc=$(mktemp -d /tmp/xo-testnet-etc.XXXXXX)
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$etc"' EXIT
host=$(hostname)
cat > "$etc/hosts" <<HOSTS
127.0.0.1	localhost
192.0.2.10	$host
127.0.0.11	devnode-a
127.0.0.12	devnode-b
127.0.0.13	devnode-c
HOSTS
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$etc/resolv.conf"
mount --bind "$etc/hosts" /etc/hosts
mount --bind "$etc/resolv.conf" /etc/resolv.conf

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A persistent server, detached from every pipe, so that test programs start
# fast and Wine's helper processes do not hold CTest's output open. Started
# in the foreground it returns once it serves the prefix (it goes on in the
# background), so the prefix is booted (made, on a first run) by this
# server. It ends with 2 when another server holds the prefix (one that a
# client started, which ends 3 s after its last client and serves no test):
# that one is stopped and ours started again.
. "$(dirname "$0")/await.sh"
persistent_server() {
  wineserver -p </dev/null >/dev/null 2>&1 && return 0
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  return 1
}
if ! await_event 120 - persistent_server; then
  echo "testnet: no persistent wineserver would start for $prefix within 120 s" >&2
  exit 1
fi
wine wineboot </dev/null >/dev/null 2>&1 || true

set +e
"$@"
rc=$?
set -e
exit $rc
