#!/usr/bin/env bash
# Installs what is missing, builds, and shows the library at work under Wine:
# the host tool loads XODVNT.dll, makes and deletes a client object, then
# talks to a simulated device over TCP; every step's trace, as XoDbgOut.dll
# writes it, goes to the screen.
# Run as root on Debian 12:  scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside ]; then
  scripts/install-deps.sh
  cmake --preset win32 >/dev/null
  echo "building (log in build/win32/build.log) ..."
  if ! cmake --build --preset win32 > build/win32/build.log 2>&1; then
    tail -40 build/win32/build.log
    exit 1
  fi
  exec scripts/testnet.sh build/win32/demo-prefix "$0" --inside
fi

bin=build/win32/bin
echo "== a client object: XoDvNet_New, XoDvNet_Delete"
wine $bin/xodvnt-host.exe --trace demo

echo
echo "== a device conversation with the simulator (echo on 127.0.0.1:7001)"
# The simulator serves until its input closes; it says "ready" once it listens.
work=$(mktemp -d)
mkfifo "$work/in"
wine $bin/devsim.exe --seconds 30 --tcp listen 127.0.0.1:7001 echo <"$work/in" >"$work/out" 2>&1 &
exec 3>"$work/in"
for _ in $(seq 100); do grep -q '^ready' "$work/out" && break; sleep 0.1; done
wine $bin/xodvnt-host.exe --trace device 127.0.0.1 7001 --send hello --read 5
exec 3>&-
wait
rm -rf "$work"
