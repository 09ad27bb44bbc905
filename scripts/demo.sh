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
# The simulator serves until its input closes: the sleep holds it open.
sleep 20 | wine $bin/devsim.exe --seconds 20 --tcp listen 127.0.0.1:7001 echo >/dev/null &
sim=$!
sleep 1
wine $bin/xodvnt-host.exe --trace device 127.0.0.1 7001 --send hello --read 5
kill $sim 2>/dev/null || true
