#!/bin/sh
# scripts/testnet.sh's Wine server, against a scripted `wineserver` and
# `wine` first on PATH: the prefix is booted, and the command run, only once
# the persistent server serves it, also when another server held the prefix
# at first; a server that never starts is a failure that says so.
#   testnet_test.sh <testnet.sh> <work dir>     (as root: it makes a namespace)
set -u
testnet=$1
dir=$(realpath -m "$2")
rm -rf "$dir"
mkdir -p "$dir/bin"

# The fake wineserver plays one scripted start of the persistent server per
# line of $dir/plan: "held" (another server holds the prefix: ends with 2) or
# "up" (serves). -k stops the persistent one.
cat >"$dir/bin/wineserver" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
case "$1" in
  -k) rm -f "$dir/up"; exit 0 ;;
  -w) exit 0 ;;
  -p) ;;
  *) exit 9 ;;
esac
n=$(($(cat "$dir/starts" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/starts"
case $(sed -n "${n}p" "$dir/plan") in
  held) exit 2 ;;
  up) touch "$dir/up"; exit 0 ;;
esac
exit 2
FAKE
# The fake wine: wineboot notes whether the persistent server was up.
cat >"$dir/bin/wine" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
if [ "$1" = wineboot ]; then
  if [ -f "$dir/up" ]; then echo "booted under the persistent server"; else echo "booted with no server"; fi >>"$dir/boots"
fi
exit 0
FAKE
chmod +x "$dir/bin/wineserver" "$dir/bin/wine"

failures=0
# <name> <plan (lines split by ;)> <expected exit code> <expected boots line or "">
#   <expected line on standard error or "">
case_of() {
  name=$1 want_rc=$3 want_boots=$4 want_err=$5
  echo "$2" | tr ';' '\n' >"$dir/plan"
  rm -f "$dir/starts" "$dir/up" "$dir/boots" "$dir/ran"
  # Inside the suite's own network: the script must make a namespace of its own.
  env -u XO_IN_TESTNET PATH="$dir/bin:$PATH" bash "$testnet" "$dir/prefix" sh -c "touch '$dir/ran'" >"$dir/out" 2>"$dir/err"
  rc=$?
  boots=$(cat "$dir/boots" 2>/dev/null)
  ok=1
  [ "$rc" -eq "$want_rc" ] || ok=0
  [ "$boots" = "$want_boots" ] || ok=0
  if [ -n "$want_err" ] && ! grep -qxF "$want_err" "$dir/err"; then ok=0; fi
  if [ "$want_rc" -eq 0 ] && [ ! -f "$dir/ran" ]; then ok=0; fi
  if [ $ok = 1 ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: exit code $rc (want $want_rc), boots: \"$boots\" (want \"$want_boots\")"
    sed 's/^/  err: /' "$dir/err"
    failures=$((failures + 1))
  fi
}

case_of "a server that starts at once" "up" 0 "booted under the persistent server" ""
case_of "a prefix held by another server at first" "held;held;up" 0 \
  "booted under the persistent server" ""

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
