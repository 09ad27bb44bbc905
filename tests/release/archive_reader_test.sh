#!/bin/bash
# The release archive as its reader meets it (made by Package.Make):
#   archive_reader_test.sh <case> <package dir> <package name> <arch> <source dir>
# Cases:
#   readme    every command block of the archive's README, run as written
#             from a folder that holds only the archive
#   examples  every command block of docs/examples.md, run as written from
#             the top of a fresh unpack
#   paths     the archive's README and docs/ name no path the archive lacks,
#             and each of their links leads to a document and heading of it
#   cxx17     a C++14 CMake host of xodvnt.hpp builds through XODVNT::CXX,
#             which brings C++17; through XODVNT::XODVNT alone it does not
#   pkg-config  reference.md shows what pkg-config prints for the package
set -u
case_name=$1
package_dir=$2
name=$3
arch=$4
source_dir=$5
wine_run=$source_dir/scripts/wine-run.sh
work=$package_dir/reader-$case_name
rm -rf "$work"
mkdir -p "$work"
failures=0

unset CPATH C_INCLUDE_PATH LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
unpack_fresh() {
  mkdir -p "$work/unpacked"
  unzip -q "$package_dir/$name.zip" -d "$work/unpacked" || { echo "unzip failed"; exit 1; }
  echo "$work/unpacked/$name"
}
docs=$package_dir/unpacked/release/$name/share/doc/xodvnt

case $case_name in
readme)
  mkdir -p "$work/reader" "$work/blocks"
  cp "$package_dir/$name.zip" "$work/reader/"
  python3 "$source_dir/tests/release/run_doc_commands.py" "$docs/README.md" "$work/reader" \
    "$work/blocks" "$arch" "$wine_run" || failures=$((failures + 1))
  ;;
examples)
  root=$(unpack_fresh)
  mkdir -p "$work/blocks"
  python3 "$source_dir/tests/release/run_doc_commands.py" "$docs/docs/examples.md" "$root" \
    "$work/blocks" "$arch" "$wine_run" || failures=$((failures + 1))
  ;;
paths)
  python3 "$source_dir/tests/release/check_archive_paths.py" "$package_dir/unpacked/release/$name" "$arch" ||
    failures=$((failures + 1))
  # Every link, with its heading, leads into the archive's own documents.
  python3 "$source_dir/tests/release/check_doc_links.py" "$docs" || failures=$((failures + 1))
  ;;
cxx17)
  root=$(unpack_fresh)
  for target in XODVNT::CXX XODVNT::XODVNT; do
    src=$work/src-${target#XODVNT::}
    mkdir -p "$src"
    cp "$root/share/doc/xodvnt/examples/quick_start.cpp" "$src/"
    cat >"$src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(cxx14_host CXX)
set(CMAKE_CXX_STANDARD 14)
set(CMAKE_CXX_EXTENSIONS OFF)
find_package(XODVNT 1.0 REQUIRED)
add_executable(quick_start quick_start.cpp)
target_link_libraries(quick_start PRIVATE $target)
EOF
    cmake -S "$src" -B "$src/build" -G Ninja \
      --toolchain "$root/share/doc/xodvnt/examples/toolchain-$arch-w64-mingw32.cmake" \
      -DXODVNT_DIR="$root/lib/cmake/XODVNT" >"$src/configure.log" 2>&1
    cmake --build "$src/build" >"$src/build.log" 2>&1
    built=$?
    if [ "$target" = XODVNT::CXX ]; then
      if [ $built -eq 0 ]; then ok "a C++14 host that links XODVNT::CXX builds as C++17"
      else fail "a C++14 host that links XODVNT::CXX builds"; tail -20 "$src/configure.log" "$src/build.log"; fi
    elif [ $built -eq 0 ]; then
      fail "a C++14 host that links XODVNT::XODVNT alone built: the case above proves nothing"
    else ok "without XODVNT::CXX the same host stays C++14 and does not build"; fi
  done
  ;;
pkg-config)
  root=$(unpack_fresh)
  actual=$(PKG_CONFIG_LIBDIR=$root/lib/pkgconfig pkg-config --cflags --libs xodvnt | sed 's/ *$//')
  # The reference's row: `PKG_CONFIG_LIBDIR=<folder>/lib/pkgconfig pkg-config ...` gives `...`
  shown=$(sed -n 's/^| pkg-config | `PKG_CONFIG_LIBDIR=<folder>\/lib\/pkgconfig pkg-config --cflags --libs xodvnt` gives `\([^`]*\)`.*/\1/p' \
    "$root/share/doc/xodvnt/docs/reference.md")
  if [ -z "$shown" ]; then fail "reference.md has no pkg-config row of the form this test reads"
  elif [ "${shown//<folder>/$root}" = "$actual" ]; then ok "reference.md shows pkg-config's own output"
  else fail "reference.md shows pkg-config's output"; echo "  shown:   $shown"; echo "  printed: $actual"; fi
  ;;
*)
  echo "unknown case $case_name"; exit 2 ;;
esac

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
