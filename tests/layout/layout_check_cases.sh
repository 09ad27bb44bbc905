#!/bin/sh
# nothing_outside_src_includes_src.sh on made-up trees: a clean one passes,
# and each way of reaching into src/ or tests/ fails, named.
#   layout_check_cases.sh <the check> <work folder>
set -eu
check=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

# A clean tree: the kit, one subsystem, one outside library and its test.
clean_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/kit" "$work/tree/include" "$work/tree/src/udp" "$work/tree/tests/support" \
           "$work/tree/companions/lib" "$work/tree/tools/host" "$work/tree/bench/support"
  cd "$work/tree"
  echo '#pragma once' >kit/unique_resource.h
  echo '#pragma once' >src/udp/udp_server.h
  echo 'add_library(xodvnt_core STATIC udp/udp_server.cpp)' >src/CMakeLists.txt
  echo '#pragma once' >tests/support/recorder.h
  echo 'add_library(xo_test_support STATIC support/recorder.cpp)' >tests/CMakeLists.txt
  printf '#include <windows.h>\n#include "unique_resource.h"\n' >companions/lib/lib.cpp
  echo 'target_link_libraries(lib PRIVATE xo_kit)  # not xodvnt_core' >companions/lib/CMakeLists.txt
  echo 'add_dependencies(host XODVNT xodvnt_core)' >tools/host/CMakeLists.txt
  cd - >/dev/null
}

# case <name> <expected exit> <text the output must hold> <file> <line to add>
case_() {
  clean_tree
  [ -n "$4" ] && printf '%s\n' "$5" >>"$work/tree/$4"
  set +e
  sh "$check" "$work/tree" >"$work/out" 2>&1
  code=$?
  set -e
  if [ $code -ne "$2" ] || ! grep -qF -- "$3" "$work/out"; then
    echo "FAIL $1: exit $code (wanted $2), output:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
}

case_ "clean tree" 0 "reach neither" "" ""
case_ "relative include into src" 1 "bench/support/a.h:1:" bench/support/a.h '#include "../../src/udp/udp_server.h"'
case_ "include by a subsystem folder" 1 "includes a path into src/" tools/host/a.cpp '#include "udp/status_message.h"'
case_ "header only tests/ hold" 1 "recorder.h, which only src/ or tests/ hold" bench/support/b.cpp '#include "recorder.h"'
case_ "include directory into src" 1 "names a folder under src/" bench/CMakeLists.txt \
  'target_include_directories(b PRIVATE ${CMAKE_SOURCE_DIR}/src)'
case_ "source from tests" 1 "names a folder under src/" tools/host/CMakeLists.txt \
  'add_executable(h ${CMAKE_CURRENT_SOURCE_DIR}/../../tests/support/recorder.cpp)'
case_ "links the tests' support" 1 "links xo_test_support" bench/CMakeLists.txt \
  'target_link_libraries(b PUBLIC xo_test_support ws2_32)'
case_ "links the library's code" 1 "links xodvnt_core" companions/lib/CMakeLists.txt '  LIBS xodvnt_core)'

[ $failures -eq 0 ] || exit 1
echo "every case as expected"
