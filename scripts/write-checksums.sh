#!/usr/bin/env bash
# Writes <dir>/SHA256SUMS over every archive in <dir>, in byte order of the
# names (check with: cd <dir> && sha256sum -c SHA256SUMS), and signs it
# when a key is given (scripts/sign-release.sh sums).
#   scripts/write-checksums.sh <dir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/write-checksums.sh <dir>" >&2
  exit 2
fi
export LC_ALL=C
scripts=$(cd "$(dirname "$0")" && pwd)
cd "$1"
archives=(*.zip)
if [ ! -e "${archives[0]}" ]; then
  echo "write-checksums.sh: no archive in $1" >&2
  exit 1
fi
sha256sum -- "${archives[@]}" >SHA256SUMS
"$scripts/sign-release.sh" sums SHA256SUMS
