#!/usr/bin/env bash
# Makes one build's release archive and debug archive with CPack, the same
# bytes whoever runs it, from whichever folder, whenever:
#   scripts/make-archives.sh <build dir> <output dir>
# writes <output dir>/xodvnt-<version>-<win32|win64>.zip and its -debug.zip
# (CPack's .sha256 beside each, and its staging folder). Every entry takes
# the release's time (XO_SOURCE_DATE_EPOCH in the build's cache: the last
# commit's), written in UTC; folders are made 755 whatever the caller's
# umask. The binaries are signed on their way in when a key is given (see
# scripts/sign-release.sh), and each archive gets its bill of materials.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/make-archives.sh <build dir> <output dir>" >&2
  exit 2
fi
build=$1
out=$2
cache=$build/CMakeCache.txt
epoch=$(sed -n 's/^XO_SOURCE_DATE_EPOCH:INTERNAL=//p' "$cache" 2>/dev/null || true)
if [ -z "$epoch" ]; then
  echo "make-archives.sh: $cache gives no release time: configure the build first" >&2
  exit 1
fi
umask 022
export TZ=UTC SOURCE_DATE_EPOCH=$epoch
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
