#!/bin/bash
# The release signed with a throwaway CA's code-signing certificate, made
# here by openssl: every program and DLL verifies, loads and works under
# Wine, a changed byte breaks its signature, the debug links and file modes
# stay, and SHA256SUMS gets a detached signature a user checks with openssl.
# Also what scripts/sign-release.sh refuses, and that without a key it
# changes nothing.
#   signing_test.sh <source dir> <build dir> <package dir> <name> <arch> <community> <shipped files...>
set -u
source_dir=$1
build=$2
package_dir=$3
name=$4
arch=$5
community=$6
shift 6
shipped=("$@")
work=$build/tests/release/signing/work
sign=$source_dir/scripts/sign-release.sh
wine_run=$source_dir/scripts/wine-run.sh
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
same() {
  if [ "$2" = "$3" ]; then ok "$1"; else
    fail "$1"; diff <(echo "$2") <(echo "$3") | sed 's/^/  /'; fi
}
unset XO_SIGN_CERT XO_SIGN_KEY XO_SIGN_PKCS12 XO_SIGN_PASSWORD_FILE XO_SIGN_TIMESTAMP_URL
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1  # the timestamp server is on loopback
epoch=$(sed -n 's/^XO_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")

# Keys live outside the source tree, as a real one must.
keys=$(mktemp -d /tmp/xodvnt-signing.XXXXXX)
trap 'rm -rf "$keys"' EXIT
(
  cd "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=XODVNT throwaway CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=XODVNT throwaway signer"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile signer.ext -out signer.pem
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >tsa.ext
  openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=XODVNT throwaway timestamp server"
  openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile tsa.ext -out tsa.pem
  printf '[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\nserial = ./tsaserial\nsigner_digest = sha256\n' >tsa.cnf
  printf 'default_policy = 1.3.6.1.4.1.99999.1\ndigests = sha256\ness_cert_id_alg = sha256\n' >>tsa.cnf
  echo 01 >tsaserial
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 1 -subj "/CN=another CA"
  echo "throwaway-Passw0rd" >password
  openssl pkcs12 -export -in signer.pem -inkey signer.key -passout file:password -out signer.p12
) >"$work/keys.log" 2>&1 || { cat "$work/keys.log"; echo "FAIL the throwaway keys could not be made"; exit 1; }
pem_key=(XO_SIGN_CERT="$keys/signer.pem" XO_SIGN_KEY="$keys/signer.key")
p12_key=(XO_SIGN_PKCS12="$keys/signer.p12" XO_SIGN_PASSWORD_FILE="$keys/password")

echo "== what the signing script refuses, and what it does without a key"
scratch=$work/scratch.dll
cp "$package_dir/unpacked/release/$name/bin/XODVNT.dll" "$scratch"
chmod 751 "$scratch"
before=$(sha256sum <"$scratch")
in_tree=""
case $work in "$(cd "$source_dir" && pwd -P)"/*)
  in_tree=$work/signer.key; cp "$keys/signer.key" "$in_tree" ;;
esac
# description | environment | exit code | what it says
trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }
while IFS='|' read -r description environment code message; do
  description=$(trim "$description") environment=$(trim "$environment")
  code=$(trim "$code") message=$(trim "$message")
  [ -z "$description" ] && continue
  if [ "$environment" = "KEY-IN-TREE" ]; then
    [ -n "$in_tree" ] || { echo "skip $description: the build folder is outside the source tree"; continue; }
    environment="XO_SIGN_CERT=$keys/signer.pem XO_SIGN_KEY=$in_tree"
    message=${message/@KEY@/$in_tree}
  fi
  output=$(env $environment SOURCE_DATE_EPOCH="$epoch" bash "$sign" binaries "$scratch" 2>&1)
  actual=$?
  same "$description: exit code" "$code" "$actual"
  same "$description: its message" "$message" "$output"
  same "$description: the file is untouched" "$before 751" "$(sha256sum <"$scratch") $(stat -c %a "$scratch")"
done <<TABLE
no key | | 0 | sign-release.sh: no signing key given (XO_SIGN_CERT and XO_SIGN_KEY, or XO_SIGN_PKCS12): left unsigned
a certificate without its key | XO_SIGN_CERT=$keys/signer.pem | 2 | sign-release.sh: XO_SIGN_CERT and XO_SIGN_KEY go together
both kinds of key | XO_SIGN_CERT=$keys/signer.pem XO_SIGN_KEY=$keys/signer.key XO_SIGN_PKCS12=$keys/signer.p12 XO_SIGN_PASSWORD_FILE=$keys/password | 2 | sign-release.sh: give XO_SIGN_CERT and XO_SIGN_KEY, or XO_SIGN_PKCS12, not both
a PKCS#12 file without its password | XO_SIGN_PKCS12=$keys/signer.p12 | 2 | sign-release.sh: XO_SIGN_PKCS12 needs XO_SIGN_PASSWORD_FILE, the file holding its password
a key that is not there | XO_SIGN_CERT=$keys/signer.pem XO_SIGN_KEY=$keys/missing.key | 2 | sign-release.sh: cannot read $keys/missing.key
a key in the source tree | KEY-IN-TREE | 2 | sign-release.sh: @KEY@ lies in the source tree: keep keys, certificates and passwords outside it
TABLE
if env "${p12_key[@]}" XO_SIGN_PASSWORD_FILE="$keys/signer.pem" SOURCE_DATE_EPOCH="$epoch" \
    bash "$sign" binaries "$scratch" >"$work/wrong-password.log" 2>&1; then
  fail "a wrong PKCS#12 password signs"
else
  same "a wrong PKCS#12 password fails the signing and leaves the file as it was" "$before 751" \
    "$(sha256sum <"$scratch") $(stat -c %a "$scratch")"
fi

# Port 9 on loopback: nothing listens there.
env "${pem_key[@]}" XO_SIGN_TIMESTAMP_URL=http://127.0.0.1:9 bash "$sign" binaries "$scratch" >"$work/no-tsa.log" 2>&1
code=$?
same "a timestamp server that does not answer fails the signing, the file as it was" \
  "1 sign-release.sh: signing $scratch failed: $before 751" \
  "$code $(head -1 "$work/no-tsa.log") $(sha256sum <"$scratch") $(stat -c %a "$scratch")"

echo "== the release signed, once with the PEM key and once with the PKCS#12 file"
for kind in pem p12; do
  if [ $kind = pem ]; then key=("${pem_key[@]}"); else key=("${p12_key[@]}"); fi
  env "${key[@]}" sh "$source_dir/tests/release/make_package.sh" "$build" "$work/$kind" "$name" >/dev/null ||
    fail "the $kind-signed release was not made"
done
for archive in "$name.zip" "$name-debug.zip"; do
  if cmp -s "$work/pem/$archive" "$work/p12/$archive"; then
    ok "$archive: the same bytes from either key form"
  else fail "$archive: the PEM- and PKCS#12-signed archives differ"; fi
done
if cmp -s "$work/pem/$name-debug.zip" "$package_dir/$name-debug.zip"; then
  ok "the debug archive is the unsigned release's"
else fail "signing changed the debug archive"; fi

# verified <report>: the report of osslsigncode verify says every check
# passed. verify exits 0 even when one fails, the timestamp's among them:
# its lines tell.
verified() {
  echo "$1" | grep -qx "Signature verification: ok" && [ "$(echo "$1" | tail -1)" = Succeeded ] &&
    echo "$1" | grep -q "^Message digest algorithm *: SHA256" && ! echo "$1" | grep -qiE "failed|mismatch"
}
root=$work/pem/unpacked/release/$name
binaries=$(cd "$root" && find bin -type f \( -iname '*.dll' -o -iname '*.exe' \) | LC_ALL=C sort)
same "every shipped program and DLL is there to verify" \
  "$(printf 'bin/%s\n' "${shipped[@]}" | LC_ALL=C sort)" "$binaries"
for f in $binaries; do
  # verify exits 0 even when a check fails: its lines tell.
  report=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$root/$f" 2>&1)
  if verified "$report"; then
    ok "$f: the SHA-256 signature verifies against the CA"
  else
    fail "$f: the signature does not verify"; echo "$report" | sed 's/^/  /'
  fi
done

modes() {  # the archive's entries, each with its mode
  python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, oct(i.external_attr >> 16))' "$1"
}
same "every file and folder keeps its mode in the signed archive" "$(modes "$package_dir/$name.zip")" \
  "$(modes "$work/pem/$name.zip")"
if python3 "$source_dir/tests/release/sbom/check_sbom.py" "$root" share/doc/xodvnt/xodvnt.spdx.json release \
    "$arch-w64-mingw32-objdump" "$epoch" >"$work/sbom.log"; then
  ok "the bill of materials holds the signed files' hashes"
else fail "the bill of materials does not match the signed files"; cat "$work/sbom.log"; fi
if bash "$source_dir/tests/release/package_test.sh" stripped "$work/pem" "$name" "$arch" "$source_dir" \
    "${shipped[@]}" >"$work/stripped.log"; then
  ok "every signed binary still links to its debug file by name and checksum"
else fail "a signed binary lost its debug link"; cat "$work/stripped.log"; fi

broken=$work/broken-XODVNT.dll
cp "$root/bin/XODVNT.dll" "$broken"
size=$(stat -c %s "$broken")
offset=$((size / 3))
byte=$(od -An -tu1 -j "$offset" -N1 "$broken" | tr -d ' ')
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$broken" bs=1 seek="$offset" conv=notrunc 2>/dev/null
report=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$broken" 2>&1)
code=$?
if [ $code -ne 0 ] && echo "$report" | grep -qx "Signature verification: failed" &&
   echo "$report" | grep -q "MISMATCH" && [ "$(echo "$report" | tail -1)" = Failed ]; then
  ok "one changed byte at $offset breaks XODVNT.dll's signature"
else fail "a changed byte at $offset still verifies (exit code $code)"; echo "$report" | sed 's/^/  /'; fi

echo "== signed with a timestamp from a server"
python3 "$(dirname "$0")/timestamp_server.py" "$keys" >"$work/tsa-port" 2>"$work/tsa.log" &
tsa=$!
i=0
until [ -s "$work/tsa-port" ] || [ $i -gt 200 ] || ! kill -0 $tsa 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
tsa_url=http://127.0.0.1:$(cat "$work/tsa-port")
if env "${pem_key[@]}" XO_SIGN_TIMESTAMP_URL="$tsa_url" sh "$source_dir/tests/release/make_package.sh" \
    "$build" "$work/timestamped" "$name" >"$work/timestamped.log" 2>&1; then
  ts_root=$work/timestamped/unpacked/release/$name
  for f in $binaries; do
    report=$(osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$ts_root/$f" 2>&1)
    if verified "$report" && echo "$report" | grep -qx "Timestamp Server Signature verification: ok"; then
      ok "$f: signed and timestamped, both verify"
    else fail "$f: the timestamped signature does not verify"; echo "$report" | sed 's/^/  /'; fi
  done
  # A timestamp from a server the checker does not trust: verify still
  # exits 0 and ends in "Succeeded".
  report=$(osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/other-ca.pem" -in "$ts_root/bin/XODVNT.dll" 2>&1)
  code=$?
  if [ $code -eq 0 ] && [ "$(echo "$report" | tail -1)" = Succeeded ] && ! verified "$report" &&
     echo "$report" | grep -qx "Timestamp Server Signature verification: failed"; then
    ok "an untrusted timestamp fails the check, though verify exits 0 and says Succeeded"
  else fail "the untrusted timestamp case (exit code $code)"; echo "$report" | sed 's/^/  /'; fi
else
  fail "the timestamped release was not made"; cat "$work/timestamped.log" "$work/tsa.log"
fi
kill $tsa 2>/dev/null
wait $tsa 2>/dev/null

echo "== the signed DLLs at work under Wine"
mkfifo "$work/sim-in"
# The device's password reaches the simulator in a file, never its command line.
(umask 077 && printf '%s\n' Signed-Rel3ase >"$work/device-password")
wine "$root/bin/devsim.exe" --tcp listen 127.0.0.1:0 echo \
  --snmp 127.0.0.1:16401 community="$community" passwordfile="$(winepath -w "$work/device-password" 2>/dev/null)" \
  scheme=1 <"$work/sim-in" >"$work/sim-out" 2>&1 &
sim=$!
exec 3>"$work/sim-in"  # the simulator serves until its input closes
i=0
until grep -q '^ready' "$work/sim-out" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 400 ] || ! kill -0 "$sim" 2>/dev/null; then
    fail "the signed simulator did not get ready within 20 s"; cat "$work/sim-out"; break
  fi
  sleep 0.05
done
rm -f "$work/device-password"  # read once the simulator is ready
port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)\r*$/\1/p' "$work/sim-out")
# The trace without its time, process and thread, and the socket's number.
trace_of() {
  tr -d '\r' <"$1" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ \[[0-9]+\/[0-9]+\] //; s/Sock\[[0-9]+\]/Sock[N]/'
}
output=$("$wine_run" "$root/bin/xodvnt-host.exe" --trace-file "$work/device.log" device 127.0.0.1 "$port" \
  --send hello --read 5 2>&1 | tr -d '\r' | sed -E 's/^close: [0-9.]+ ms$/close: T ms/')
same "the signed host tool converses with an echo device" "open 127.0.0.1:$port (read size 1024): 1
write 5 bytes: 5
read 5 bytes: hello
close: T ms" "$output"
# Each trace file opens with the line naming the program that opened it.
# A read whose 50 ms wait found nothing yet (the echo late on a loaded
# machine) leaves its entry and its ReadSize[0]; the tool then reads again.
without_empty_reads() {
  awk '/ReadXoNetDevice --ReadSize\[[0-9]+\]--$/ { if (held != "") print held; held = $0; next }
       /ReadXoNetDevice ReadSize\[0\]$/ && held != "" { held = ""; next }
       { if (held != "") print held; held = ""; print }
       END { if (held != "") print held }'
}
same "the conversation's trace" "DVNET NOTICE: program xodvnt-host.exe
DVNET CALL NET: XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]
DVNET CALL NET: XoNet:: OpenDevice IP[127.0.0.1]
DVNET DATA NET: XoDvNet:: WriteXoNetDevice --WriteSize[5]--
DVNET DATA NET: XoNet:: SendDevice Sock[N] WriteSize[5]
DVNET DUMP: Send size = 5
  0000  68 65 6C 6C 6F                                    hello
DVNET DATA NET: XoDvNet:: WriteXoNetDevice SendSize[5]
DVNET DATA NET: XoDvNet:: ReadXoNetDevice --ReadSize[5]--
DVNET DATA NET: XoNet:: ReadDevice Sock[N] ReadSize[1024]
DVNET DUMP: Read size = 5
  0000  68 65 6C 6C 6F                                    hello
DVNET DATA NET: XoDvNet:: ReadXoNetDevice ReadSize[5]
DVNET CALL NET: XoDvNet:: CloseXoNetDevice
DVNET CALL NET: XoNet:: CloseDevice
DVNET CALL NET: XoNet:: CloseDevice FD_CLOSED" "$(trace_of "$work/device.log" | without_empty_reads)"
output=$(echo Signed-Rel3ase | "$wine_run" "$root/bin/xodvnt-host.exe" --trace-file "$work/verify.log" \
  verify 127.0.0.1:16401 2>&1 | tr -d '\r')
same "the signed DLLs verify a scheme-1 password (DeZaZURA.dll and RIRODEV.DLL at work)" "verified" "$output"
same "the verification's trace" "DVNET NOTICE: program xodvnt-host.exe
DVNET INFO SNMP: VerifySnmpPassword:: IP[127.0.0.1:16401]
DVNET INFO SNMP: VerifySnmpPassword:: Password Version[1]
DVNET INFO SNMP: VerifySnmpPassword_Ver1:: IP[127.0.0.1:16401]" "$(trace_of "$work/verify.log")"
exec 3>&-
i=0
while kill -0 "$sim" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
kill "$sim" 2>/dev/null || true

echo "== SHA256SUMS and its detached signature, checked as a user checks them"
mkdir -p "$work/dist" "$work/dist-unsigned"
cp "$work"/pem/*.zip "$work/dist/"
cp "$work"/pem/*.zip "$work/dist-unsigned/"
bash "$source_dir/scripts/write-checksums.sh" "$work/dist-unsigned" >/dev/null
same "without a key SHA256SUMS comes alone" "SHA256SUMS" "$(cd "$work/dist-unsigned" && ls | grep -v '\.zip$')"
env "${pem_key[@]}" bash "$source_dir/scripts/write-checksums.sh" "$work/dist" >/dev/null ||
  fail "SHA256SUMS was not signed"
same "with a key it gets its signature and the certificate that checks it" \
  "$(printf '%s\n' SHA256SUMS SHA256SUMS.pem SHA256SUMS.sig)" "$(cd "$work/dist" && ls | grep -v '\.zip$')"
same "the checksums are the unsigned run's" "$(cat "$work/dist-unsigned/SHA256SUMS")" "$(cat "$work/dist/SHA256SUMS")"
(
  cd "$work/dist"
  openssl verify -CAfile "$keys/ca.pem" SHA256SUMS.pem
  openssl x509 -in SHA256SUMS.pem -noout -pubkey >signer.pub
  openssl dgst -sha256 -verify signer.pub -signature SHA256SUMS.sig SHA256SUMS
  sha256sum -c SHA256SUMS
) >"$work/user-check.log" 2>&1
same "openssl and sha256sum check the certificate, the signature and every archive" "SHA256SUMS.pem: OK
Verified OK
$name-debug.zip: OK
$name.zip: OK" "$(cat "$work/user-check.log")"
sed 's/^\(.\)/0/' "$work/dist/SHA256SUMS" >"$work/dist/SHA256SUMS.changed"
(cd "$work/dist" && openssl dgst -sha256 -verify signer.pub -signature SHA256SUMS.sig SHA256SUMS.changed) \
  >"$work/changed-check.log" 2>&1
code=$?
same "a changed SHA256SUMS fails the check" "1 Verification failure" \
  "$code $(grep -x 'Verification failure' "$work/changed-check.log")"

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
