#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the SNMP peers, only what is missing.
# Runs as root on Debian 12.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix  # the 64-bit variant
  g++-mingw-w64-i686-win32  # the shipped DLLs: win32 thread model, no static winpthreads
  g++-mingw-w64-x86-64-win32  # the same for the 64-bit variant
  wine wine32:i386 libgnutls30:i386
  wine64  # with wine32, one 64-bit prefix runs 64- and 32-bit programs
  snmpd snmp python3-minimal  # python3: the snmpd test fixture's subtree helper
  clang-14 libclang-rt-14-dev  # native libFuzzer run of the SNMP codec
  python3-pyasn1  # an independent BER implementation for the codec's differential test
  python3-pysnmp4  # pysnmp's SNMPv3 agent, the second independent peer of the v3 tests
  googletest
  llvm-14  # llvm-dlltool writes the import library for MSVC hosts
  lld-14  # lld-link: the release test links an MSVC-style host (clang-14) against XODVNT.lib
  osslsigncode openssl  # signing the release; the test signs it with a throwaway CA
  libsnmp-dev gcc  # net-snmp's C library, the native reference in the benchmarks
  cmake ninja-build
  unzip pkgconf  # the tests unpack the release archives and build hosts from them (CPack zips by itself)
  chromium  # headless, it loads the trace timeline page that the host tool writes
  iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
