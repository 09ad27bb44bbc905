#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host tool's demo under Wine:
# it loads XODVNT.dll, makes and deletes a client object, and shows the
# trace the library wrote through XoDbgOut.dll.
# Run as root on Debian 12:  scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32

scripts/testnet.sh build/win32/demo-prefix \
  wine build/win32/bin/xodvnt-host.exe --trace demo
