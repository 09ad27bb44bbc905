#!/usr/bin/env bash
# Signs the release when a key is given, and does nothing otherwise: without
# a key the release is byte for byte the unsigned one.
#   scripts/sign-release.sh binaries <file.dll|file.exe>...
#       Authenticode signature (SHA-256) of each file, in place, its mode kept
#   scripts/sign-release.sh sums <dir>/SHA256SUMS
#       <dir>/SHA256SUMS.sig, a detached SHA-256 signature of the file, and
#       <dir>/SHA256SUMS.pem, the certificate that checks it
# The key comes from the environment and must lie outside the source tree:
#   XO_SIGN_CERT=<cert.pem> XO_SIGN_KEY=<key.pem> [XO_SIGN_PASSWORD_FILE=<file>]
#   XO_SIGN_PKCS12=<signer.p12> XO_SIGN_PASSWORD_FILE=<file>
#   XO_SIGN_TIMESTAMP_URL=<url>   optional RFC 3161 timestamp server
# Without a timestamp server the signing time is the release's
# (SOURCE_DATE_EPOCH), or the certificate's notBefore when that is later: the
# same commit signed with the same RSA key gives the same bytes. A timestamp
# puts the server's time in, so a timestamped release differs on each run.
# Exit codes: 0 signed, or no key given; 1 a signing failed; 2 bad usage or
# key settings.
set -euo pipefail
me=sign-release.sh
usage() {
  echo "usage: scripts/sign-release.sh binaries <file>... | sums <SHA256SUMS>" >&2
  exit 2
}
refuse() { echo "$me: $*" >&2; exit 2; }
[ $# -ge 2 ] || usage
mode=$1
shift
case $mode in binaries | sums) ;; *) usage ;; esac

cert=${XO_SIGN_CERT:-}
key=${XO_SIGN_KEY:-}
pkcs12=${XO_SIGN_PKCS12:-}
password=${XO_SIGN_PASSWORD_FILE:-}
timestamp=${XO_SIGN_TIMESTAMP_URL:-}
if [ -z "$cert$key$pkcs12" ]; then
  echo "$me: no signing key given (XO_SIGN_CERT and XO_SIGN_KEY, or XO_SIGN_PKCS12): left unsigned"
  exit 0
fi
if [ -n "$pkcs12" ] && [ -n "$cert$key" ]; then
  refuse "give XO_SIGN_CERT and XO_SIGN_KEY, or XO_SIGN_PKCS12, not both"
fi
if [ -z "$pkcs12" ] && { [ -z "$cert" ] || [ -z "$key" ]; }; then
  refuse "XO_SIGN_CERT and XO_SIGN_KEY go together"
fi
if [ -n "$pkcs12" ] && [ -z "$password" ]; then
  refuse "XO_SIGN_PKCS12 needs XO_SIGN_PASSWORD_FILE, the file holding its password"
fi
tree=$(cd "$(dirname "$0")/.." && pwd -P)
for file in "$cert" "$key" "$pkcs12" "$password"; do
  [ -z "$file" ] && continue
  [ -r "$file" ] || refuse "cannot read $file"
  case $(realpath "$file") in
    "$tree"/*) refuse "$file lies in the source tree: keep keys, certificates and passwords outside it" ;;
  esac
done

pass_in=()
[ -n "$password" ] && pass_in=(-passin "file:$password")
# The signer's certificate, in PEM, on standard output.
signer_certificate() {
  if [ -n "$pkcs12" ]; then
    openssl pkcs12 -in "$pkcs12" "${pass_in[@]}" -nokeys -clcerts | openssl x509
  else
    openssl x509 -in "$cert"
  fi
}

case $mode in
binaries)
  if [ -n "$timestamp" ]; then
    when=(-ts "$timestamp")
  else
    epoch=${SOURCE_DATE_EPOCH:?$me: SOURCE_DATE_EPOCH is not set: sign through scripts/make-archives.sh}
    not_before=$(date -u -d "$(signer_certificate | openssl x509 -noout -startdate | cut -d= -f2)" +%s)
    [ "$not_before" -gt "$epoch" ] && epoch=$not_before
    when=(-time "$epoch")
  fi
  if [ -n "$pkcs12" ]; then
    signer=(-pkcs12 "$pkcs12" -readpass "$password")
  else
    signer=(-certs "$cert" -key "$key")
    [ -n "$password" ] && signer+=(-readpass "$password")
  fi
  for file in "$@"; do
    [ -f "$file" ] || refuse "no file $file"
    # osslsigncode writes a new file: the signed copy takes the original's
    # mode before it replaces it.
    signed=$file.signing
    rm -f "$signed"
    if ! log=$(osslsigncode sign "${signer[@]}" -h sha256 "${when[@]}" -in "$file" -out "$signed" 2>&1); then
      rm -f "$signed"
      echo "$me: signing $file failed:" >&2
      echo "$log" >&2
      exit 1
    fi
    chmod --reference="$file" "$signed"
    mv -f "$signed" "$file"
    echo "signed $file"
  done
  ;;
sums)
  [ $# -eq 1 ] || usage
  sums=$1
  [ -f "$sums" ] || refuse "no file $sums"
  signer_certificate >"$sums.pem"
  if [ -n "$pkcs12" ]; then
    # The key goes through a pipe, never into a file in clear.
    openssl pkcs12 -in "$pkcs12" "${pass_in[@]}" -nocerts -nodes |
      openssl dgst -sha256 -sign /dev/stdin -out "$sums.sig" "$sums"
  else
    openssl dgst -sha256 -sign "$key" "${pass_in[@]}" -out "$sums.sig" "$sums"
  fi
  echo "signed $sums: $sums.sig, checked with the certificate $sums.pem"
  ;;
esac
