#!/usr/bin/env bash
# Makes the release into dist/: for each architecture the release archive and
# its debug archive, and one SHA256SUMS over all of them:
#   dist/xodvnt-<version>-win32.zip   dist/xodvnt-<version>-win32-debug.zip
#   dist/xodvnt-<version>-win64.zip   dist/xodvnt-<version>-win64-debug.zip
#   dist/SHA256SUMS                   (check with: cd dist && sha256sum -c SHA256SUMS)
# The same commit gives the same bytes (scripts/make-archives.sh); each
# archive holds its bill of materials (share/doc/xodvnt/*.spdx.json). With a
# key in the environment (XO_SIGN_CERT and XO_SIGN_KEY, or XO_SIGN_PKCS12 and
# XO_SIGN_PASSWORD_FILE; scripts/sign-release.sh) every program and DLL is
# signed, and dist/ also gets SHA256SUMS.sig and SHA256SUMS.pem.
# Installs what is missing and builds what the release needs first (not the
# tests).
# Run as root on Debian 12:  scripts/package.sh
#   XO_ARCHS="win32 win64" (the default) picks the architectures.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

rm -rf dist
mkdir -p dist
for arch in ${XO_ARCHS:-win32 win64}; do
  echo "=== $arch: build"
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" -j "$jobs" --target xodvnt_release
  echo "=== $arch: archives"
  staging=build/$arch/dist-staging
  scripts/make-archives.sh "build/$arch" "$staging"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/$arch/CMakeCache.txt")
  for archive in "xodvnt-$version-$arch.zip" "xodvnt-$version-$arch-debug.zip"; do
    cp "$staging/$archive" dist/
  done
done
scripts/write-checksums.sh dist
echo "=== dist/"
ls -l dist
