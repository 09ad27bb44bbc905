#!/bin/bash
# The release archives as an integrator gets them (made by Package.Make):
#   package_test.sh <case> <package dir> <package name> <arch> <source dir> <shipped files...>
# Cases:
#   layout      the exact file lists of both archives, and no build-machine
#               path in any shipped file
#   stripped    every shipped binary without debug sections, linked to its
#               debug file in the debug archive by name and checksum
#   cmake       a CMake host with find_package(XODVNT 1.0 REQUIRED), built
#               from a fresh unpack alone and run against the simulator
#   pkg-config  the same host from one compiler line with pkg-config
#   versions    which versions find_package accepts, for this and the other
#               architecture
#   sbom        each archive's bill of materials against the archive's files
#   msvc        a host built by clang in MSVC mode and lld-link against
#               lib/XODVNT.lib: every import is its export, and it converses
set -u
case_name=$1
package_dir=$2
name=$3
arch=$4
source_dir=$5
shift 5
shipped=("$@")
wine_run=$source_dir/scripts/wine-run.sh
. "$source_dir/scripts/await.sh"
work=$package_dir/test-$case_name
rm -rf "$work"
mkdir -p "$work"
failures=0

# Nothing of this machine's set-up reaches a consumer's build.
unset CPATH C_INCLUDE_PATH LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
# same <description> <expected text> <actual text>
same() {
  if [ "$2" = "$3" ]; then ok "$1"; else
    fail "$1"; diff <(echo "$2") <(echo "$3") | sed 's/^/  /'; fi
}
# A fresh unpack of the release archive into an empty folder: its top folder.
unpack_fresh() {
  mkdir -p "$work/unpacked"
  unzip -q "$package_dir/$name.zip" -d "$work/unpacked" || { echo "unzip failed"; exit 1; }
  echo "$work/unpacked/$name"
}

# Runs <program.exe> 127.0.0.1 <port> hello against an echo device of the
# package's own simulator; the program's output must be the conversation.
converse() {
  local program=$1 description=$2 simulator=$3
  mkfifo "$work/sim-in"
  wine "$simulator" --tcp listen 127.0.0.1:0 echo <"$work/sim-in" >"$work/sim-out" 2>&1 &
  local sim=$!
  exec 3>"$work/sim-in"  # the simulator serves until its input closes
  if ! await_event 120 "$sim" grep -q '^ready' "$work/sim-out"; then
    fail "$description: the simulator did not say ready within 120 s, or ended"; cat "$work/sim-out"
    exec 3>&-; return
  fi
  local port
  port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)\r*$/\1/p' "$work/sim-out")
  local answer
  answer=$("$wine_run" "$program" 127.0.0.1 "$port" hello 2>&1 | tr -d '\r')
  same "$description" "sent 5 bytes, read back 5: hello" "$answer"
  exec 3>&-
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}

case $case_name in
layout)
  root=$package_dir/unpacked/release/$name
  expected=$( {
    for f in "${shipped[@]}"; do echo "bin/$f"; done
    printf '%s\n' include/xodvnt.h include/xodvnt_dynamic.h include/xodvnt.hpp include/xodvnt_version.h \
      include/xodbgout.h include/dezazura.h include/rirodev.h \
      lib/XODVNT.dll.a lib/XODVNT.lib lib/cmake/XODVNT/XODVNTConfig.cmake \
      lib/cmake/XODVNT/XODVNTConfigVersion.cmake lib/pkgconfig/xodvnt.pc \
      share/doc/xodvnt/README.md share/doc/xodvnt/LICENSE share/doc/xodvnt/CHANGELOG.md \
      share/doc/xodvnt/xodvnt.spdx.json
    printf 'share/doc/xodvnt/docs/%s\n' reference.md tools.md examples.md trace-timeline.md \
      trace-timeline-tour.png trace-timeline-million.png
    (cd "$source_dir/tools" && find examples -name '*.c' -o -name '*.cpp' | sed 's|^|share/doc/xodvnt/|')
    printf '%s\n' share/doc/xodvnt/examples/CMakeLists.txt "share/doc/xodvnt/examples/toolchain-$arch-w64-mingw32.cmake"
  } | LC_ALL=C sort)
  actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  same "the release archive holds exactly the release" "$expected" "$actual"
  expected=$( { for f in "${shipped[@]}"; do echo "bin/$f.debug"; done
    echo share/doc/xodvnt/xodvnt-debug.spdx.json; } | LC_ALL=C sort)
  actual=$(cd "$package_dir/unpacked/debug/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  same "the debug archive holds one debug file per shipped binary and its bill of materials, under the same top folder" \
    "$expected" "$actual"
  # The folders of the machine that built it: the build tree is the package
  # folder's parent.
  build_dir=$(cd "$package_dir/.." && pwd)
  leaks=$(cd "$root" && for f in bin/* lib/XODVNT.dll.a lib/XODVNT.lib; do
    if strings -a "$f" | grep -qF -e "$build_dir" -e "$source_dir"; then echo "$f"; fi; done)
  same "no shipped binary or import library names a folder of the build machine" "" "$leaks"
  members=$(ar t "$root/lib/XODVNT.dll.a" | grep -v '^XODVNT_dll_a_[a-z0-9]*\.o$' || true)
  same "the MinGW import library's members are named after the library alone" "" "$members"
  ;;
stripped)
  objdump=$arch-w64-mingw32-objdump
  objcopy=$arch-w64-mingw32-objcopy
  for f in "${shipped[@]}"; do
    binary=$package_dir/unpacked/release/$name/bin/$f
    debug=$package_dir/unpacked/debug/$name/bin/$f.debug
    sections=$("$objdump" -h "$binary" | awk '$2 ~ /^\./ { print $2 }')
    same "$f: no debug sections" "" "$(echo "$sections" | grep '^\.debug_' || true)"
    same "$f: a debug link" ".gnu_debuglink" "$(echo "$sections" | grep -x '\.gnu_debuglink' || true)"
    same "$f: a version resource" ".rsrc" "$(echo "$sections" | grep -x '\.rsrc' || true)"
    if ! "$objdump" -h "$debug" | grep -q ' \.debug_info '; then fail "$f.debug: no .debug_info"; fi
    "$objcopy" --dump-section .gnu_debuglink="$work/$f.link" "$binary" "$work/$f.copy"
    # The link: the debug file's name, NUL-padded to 4 bytes, then the CRC-32
    # of the debug file, little-endian.
    link=$(python3 - "$work/$f.link" "$debug" <<'PY'
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link[:link.index(b"\0")].decode()
(crc,) = struct.unpack("<I", link[-4:])
actual = zlib.crc32(open(sys.argv[2], "rb").read()) & 0xFFFFFFFF
print(name, "checksum matches" if crc == actual else "checksum differs")
PY
)
    same "$f: the link names its debug file and its checksum" "$f.debug checksum matches" "$link"
  done
  ;;
cmake)
  root=$(unpack_fresh)
  mkdir -p "$work/src"
  cp "$source_dir/tests/release/consumer/CMakeLists.txt" "$work/src/"
  cp "$root/share/doc/xodvnt/examples/device_conversation.c" "$work/src/"
  if cmake -S "$work/src" -B "$work/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/tests/release/consumer/toolchain.cmake" -DCONSUMER_ARCH="$arch" \
      -DCMAKE_PREFIX_PATH="$root" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log" 2>&1 &&
     cmake --build "$work/build" >"$work/build.log" 2>&1; then
    ok "the CMake host builds from the package"
    # Every include folder of the compile, and the import library of the
    # link, come from the unpacked package.
    includes=$(grep -o -e '-I[^ "]*' -e '-isystem [^ "]*' "$work/build/compile_commands.json" |
      sed 's/^-I//; s/^-isystem //' | sort -u)
    same "its include folder is the package's" "$root/include" "$includes"
    if ninja -C "$work/build" -t commands device_conversation | grep -qF "$root/lib/XODVNT.dll.a"; then
      ok "it links the package's import library"
    else fail "it links the package's import library"; fi
    dlls=$(cd "$work/build" && ls -- *.dll *.DLL 2>/dev/null | LC_ALL=C sort)
    same "XODVNT_RUNTIME_FILES puts the four DLLs beside the program" \
      "$(printf '%s\n' DeZaZURA.dll RIRODEV.DLL XODVNT.dll XoDbgOut.dll | LC_ALL=C sort)" "$dlls"
    converse "$work/build/device_conversation.exe" "the CMake host converses with a device" "$root/bin/devsim.exe"
  else
    fail "the CMake host builds from the package"; tail -30 "$work/configure.log" "$work/build.log"
  fi
  ;;
pkg-config)
  root=$(unpack_fresh)
  export PKG_CONFIG_LIBDIR=$root/lib/pkgconfig
  same "pkg-config reports the version" "1.0.0" "$(pkg-config --modversion xodvnt 2>&1)"
  flags=$(pkg-config --cflags --libs xodvnt)
  same "pkg-config's flags name the package's folders" \
    "-I$root/include -L$root/lib -lXODVNT" "$(echo $flags | sed "s|$root/lib/pkgconfig/../..|$root|g")"
  if pkg-config --exists 'xodvnt >= 2.0'; then fail "pkg-config takes 1.0.0 for 2.0"; else
    ok "pkg-config refuses xodvnt >= 2.0"; fi
  # As the quick start says: the program goes beside the DLLs.
  if "$arch-w64-mingw32-gcc" -std=c11 -Wall -Wextra -Werror "$root/share/doc/xodvnt/examples/device_conversation.c" \
      $flags -o "$root/bin/device_conversation.exe" >"$work/compile.log" 2>&1; then
    ok "the compiler line builds the host from the package"
    converse "$root/bin/device_conversation.exe" "the pkg-config host converses with a device" "$root/bin/devsim.exe"
  else
    fail "the compiler line builds the host from the package"; cat "$work/compile.log"
  fi
  ;;
versions)
  root=$(unpack_fresh)
  if [ "$arch" = i686 ]; then other=x86_64; else other=i686; fi
  # arch, versions asked for, what find_package must answer for each
  while read -r consumer versions expected; do
    rm -rf "$work/probe-$consumer"
    cmake -S "$source_dir/tests/release/version_probe" -B "$work/probe-$consumer" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/tests/release/consumer/toolchain.cmake" -DCONSUMER_ARCH="$consumer" \
      -DCMAKE_PREFIX_PATH="$root" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      -DXODVNT_VERSIONS="$versions" >"$work/probe-$consumer.log" 2>&1
    actual=$(sed -n 's/^-- probe: //p' "$work/probe-$consumer.log" | tr '\n' ',' | sed 's/,$//')
    same "a $consumer host asking for $versions" "$expected" "$actual"
  done <<TABLE
$arch   1;1.0;1.0.0;0.9;1.1;2.0;2.0.0   1 found,1.0 found,1.0.0 found,0.9 not found,1.1 not found,2.0 not found,2.0.0 not found
$other  1.0                              1.0 not found
TABLE
  # find_package(XODVNT 2.0 REQUIRED) stops the host's configure.
  mkdir -p "$work/src"
  cp "$source_dir/tests/release/consumer/CMakeLists.txt" "$root/share/doc/xodvnt/examples/device_conversation.c" "$work/src/"
  if cmake -S "$work/src" -B "$work/build2" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/tests/release/consumer/toolchain.cmake" -DCONSUMER_ARCH="$arch" \
      -DCMAKE_PREFIX_PATH="$root" -DXODVNT_WANTED=2.0 >"$work/configure2.log" 2>&1; then
    fail "find_package(XODVNT 2.0 REQUIRED) succeeded"
  elif grep -qF 'Could not find a configuration file for package "XODVNT" that is compatible' "$work/configure2.log" &&
       grep -qF 'with requested version "2.0"' "$work/configure2.log" &&
       grep -qF 'XODVNTConfig.cmake, version: 1.0.0' "$work/configure2.log"; then
    ok "find_package(XODVNT 2.0 REQUIRED) fails, naming the version it found"
  else
    fail "find_package(XODVNT 2.0 REQUIRED) failed for another reason"; cat "$work/configure2.log"
  fi
  ;;
sbom)
  epoch=$(sed -n 's/^XO_SOURCE_DATE_EPOCH:INTERNAL=//p' "$package_dir/../CMakeCache.txt")
  for part in release debug; do
    document=share/doc/xodvnt/xodvnt.spdx.json
    [ $part = debug ] && document=share/doc/xodvnt/xodvnt-debug.spdx.json
    echo "== the $part archive"
    python3 "$source_dir/tests/release/sbom/check_sbom.py" "$package_dir/unpacked/$part/$name" "$document" \
      $part "$arch-w64-mingw32-objdump" "$epoch" || failures=$((failures + 1))
  done
  ;;
msvc)
  root=$(unpack_fresh)
  if "$source_dir/tests/release/msvc_host/build_msvc_host.sh" "$root" "$arch" "$work/msvc"; then
    ok "clang and lld-link build the host against lib/XODVNT.lib"
    dlls=$("$arch-w64-mingw32-objdump" -p "$root/bin/msvc_host.exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort)
    same "it imports XODVNT.dll and kernel32.dll alone" "$(printf '%s\n' XODVNT.dll kernel32.dll)" "$dlls"
    # One line for each export of the .def that a host may import.
    expected=$(sed -n 's/^[ \t]*\(XoDvNet_[A-Za-z]*\)[ \t]*@[0-9]*[ \t]*$/\1: the import is the export/p' \
      "$XO_MODULE_DEFINITION" | LC_ALL=C sort)
    same "each __imp_ pointer is GetProcAddress's for the plain name" "$expected" \
      "$("$wine_run" "$root/bin/msvc_host.exe" imports 2>&1 | tr -d '\r')"
    converse "$root/bin/msvc_host.exe" "the MSVC-linked host converses with a device" "$root/bin/devsim.exe"
  else
    fail "clang and lld-link build the host against lib/XODVNT.lib"; cat "$work/msvc/build.log"
  fi
  ;;
*)
  echo "unknown case $case_name"; exit 2 ;;
esac

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
