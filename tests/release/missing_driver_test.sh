#!/bin/sh
# A build whose win32-thread-model driver is missing stops at configure, for
# each architecture, saying which driver and which package: its DLLs would
# ship and lose a TLS slot of the host per load-and-free.
#   missing_driver_test.sh <source dir> <work dir>
set -u
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
for case in "i686 CXX g++ i686" "x86_64 CXX g++ x86-64" "x86_64 C gcc x86-64"; do
  set -- $case
  arch=$1 language=$2 program=$3 package=$4
  dir=$work/$arch-$language
  if cmake -S "$source_dir" -B "$dir" -G Ninja --toolchain "$source_dir/cmake/toolchain-mingw.cmake" \
      -DXO_TARGET_ARCH="$arch" -DXO_BUILD_TESTS=OFF \
      -DXO_SHIPPED_${language}_COMPILER=/nonexistent/$arch-w64-mingw32-$program-win32 >"$dir.log" 2>&1; then
    echo "FAIL $arch without $arch-w64-mingw32-$program-win32: the configure went on"
    failures=$((failures + 1))
  elif tr -s ' \n' ' ' <"$dir.log" | grep -qF "$arch-w64-mingw32-$program-win32 is missing (Debian: g++-mingw-w64-$package-win32): the shipped DLLs need the win32 thread model"; then
    echo "ok   $arch without $arch-w64-mingw32-$program-win32: the configure stops and says why"
  else
    echo "FAIL $arch without $arch-w64-mingw32-$program-win32: the configure failed for another reason"
    tail -20 "$dir.log"
    failures=$((failures + 1))
  fi
done
exit $failures
