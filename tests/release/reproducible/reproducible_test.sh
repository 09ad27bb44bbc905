#!/bin/bash
# The release of this build made a second time, from a copy of its sources
# in another folder, under another umask and time zone: the archives and
# SHA256SUMS of both are the same, byte for byte.
#   reproducible_test.sh <source dir> <build dir> <package dir> <preset> <work dir>
# The first release is Package.Make's, from the build the tests run in. The
# second builds only what the release needs (no tests), in a fresh folder:
# a configure and about ten seconds of compiling per architecture.
set -u
source_dir=$1
build=$2
package_dir=$3
preset=$4
work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/first" "$work/second" "$work/elsewhere/xodvnt-copy"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

epoch=$(sed -n 's/^XO_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  ok "the release time is the environment's SOURCE_DATE_EPOCH ($epoch)"
elif commit_time=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null); then
  if [ "$epoch" = "$commit_time" ]; then ok "the release time is the last commit's ($epoch)"
  else fail "the release time is $epoch, the last commit's $commit_time"; fi
fi

cp "$package_dir"/*.zip "$work/first/"
"$source_dir/scripts/write-checksums.sh" "$work/first"

copy=$work/elsewhere/xodvnt-copy
unset XO_SIGN_CERT XO_SIGN_KEY XO_SIGN_PKCS12 XO_SIGN_PASSWORD_FILE XO_SIGN_TIMESTAMP_URL
started=$(date +%s)
(
  umask 077
  export TZ=Pacific/Kiritimati SOURCE_DATE_EPOCH=$epoch  # UTC+14
  # The sources as they are now, edits not yet committed among them; none of
  # what git ignores (build folders, dist/).
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z -co --exclude-standard |
      tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$copy"
  else
    tar -C "$source_dir" --exclude=./build --exclude=./dist -cf - . | tar -xf - -C "$copy"
  fi
  cd "$copy"
  jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
  cmake --preset "$preset" -DXO_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 || {
    echo "the second configure failed:"; tail -20 "$work/configure.log"; exit 1; }
  cmake --build --preset "$preset" -j "$jobs" --target xodvnt_release >"$work/build.log" 2>&1 || {
    echo "the second build failed:"; tail -30 "$work/build.log"; exit 1; }
  scripts/make-archives.sh "build/$preset" "$work/second-cpack" >"$work/cpack.log" 2>&1 || {
    echo "the second packaging failed:"; tail -20 "$work/cpack.log"; exit 1; }
  cp "$work"/second-cpack/*.zip "$work/second/"
  scripts/write-checksums.sh "$work/second"
) || fail "the second release was not made"
echo "the second release took $(($(date +%s) - started)) s"

if "$here/compare_releases.py" "$work/first" "$work/second"; then
  ok "both releases are the same, byte for byte"
else
  fail "the releases differ (first: $work/first, second: $work/second)"
fi
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
