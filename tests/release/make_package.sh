#!/bin/sh
# Makes the release archives of one build as scripts/package.sh does (with
# scripts/make-archives.sh), and unpacks each into an empty folder for the
# tests that only read:
#   <package dir>/unpacked/release/<name>/...  the release archive
#   <package dir>/unpacked/debug/<name>/...    the debug archive
#   make_package.sh <build dir> <package dir> <package name>
set -eu
build=$1
dir=$2
name=$3
log=$(mktemp)
"$(dirname "$0")/../../scripts/make-archives.sh" "$build" "$dir" >"$log" 2>&1 || {
  cat "$log"; rm -f "$log"; exit 1; }
mv "$log" "$dir/cpack.log"
for archive in "$name.zip" "$name-debug.zip"; do
  [ -f "$dir/$archive" ] || { echo "cpack made no $archive:"; ls "$dir"; exit 1; }
done
mkdir -p "$dir/unpacked/release" "$dir/unpacked/debug"
unzip -q "$dir/$name.zip" -d "$dir/unpacked/release"
unzip -q "$dir/$name-debug.zip" -d "$dir/unpacked/debug"
echo "made and unpacked $name.zip and $name-debug.zip"
