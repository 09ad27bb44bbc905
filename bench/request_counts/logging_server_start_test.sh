#!/bin/sh
# count_requests.sh's start of its logging wineserver, against a scripted
# `wineserver` and `wine` first on PATH: the probe runs only once that
# server has said it is starting, however long it takes; a server that finds
# the prefix held by another is started again; a server that ends otherwise,
# or says nothing within the limit, is a failure that says which.
#   logging_server_start_test.sh <count_requests.sh> <work dir>
set -u
count_requests=$1
dir=$(realpath -m "$2")
rm -rf "$dir"
mkdir -p "$dir/bin"

# The fake wineserver plays one scripted start of the logging server per
# line of $dir/plan: "held" (another server holds the prefix: ends with 2),
# "up <s>" (says it is starting after <s> seconds, then serves), "silent"
# (serves, says nothing) or "broken" (ends with 1).
cat >"$dir/bin/wineserver" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
case "$*" in
  -k) [ -f "$dir/server.pid" ] && kill "$(cat "$dir/server.pid")" 2>/dev/null; rm -f "$dir/server.pid"; exit 0 ;;
  -w) exit 0 ;;
  "-f -d1") ;;
  *) echo "fake wineserver: unexpected $*" >&2; exit 9 ;;
esac
n=$(($(cat "$dir/starts" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/starts"
echo "sock_init: shutdown() causes EOF" >&2
set -- $(sed -n "${n}p" "$dir/plan")
case $1 in
  held) exit 2 ;;
  broken) echo "wineserver: could not open the registry" >&2; exit 1 ;;
  up) echo $$ >"$dir/server.pid"; sleep "$2"; touch "$dir/server.up"
      echo "wineserver: starting (pid=$$)" >&2; exec sleep 600 ;;
  silent) echo $$ >"$dir/server.pid"; exec sleep 600 ;;
esac
exit 99
FAKE
# The fake wine: wineboot does nothing; the probe says whether it found the
# logging server up, and prints no rows.
cat >"$dir/bin/wine" <<'FAKE'
#!/bin/sh
dir=$(dirname "$0")/..
[ "$1" = wineboot ] && exit 0
if [ -f "$dir/server.up" ] && [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
  echo "probe ran under the logging server" >>"$dir/probe-runs"
else
  echo "probe ran with no logging server" >>"$dir/probe-runs"
fi
exit 0
FAKE
chmod +x "$dir/bin/wineserver" "$dir/bin/wine"
: >"$dir/probe.exe"

failures=0
# <name> <plan (lines split by ;)> <expected exit code> <expected starts>
#   <expected probe runs line or ""> <expected line on standard error>
# The script's limit is $limit seconds: generous, but for the case of the
# server that never says it is starting.
limit=120
case_of() {
  name=$1 want_rc=$3 want_starts=$4 want_probe=$5 want_err=$6
  echo "$2" | tr ';' '\n' >"$dir/plan"
  rm -f "$dir/starts" "$dir/server.pid" "$dir/server.up" "$dir/probe-runs"
  XO_LOGGING_SERVER_LIMIT=$limit PATH="$dir/bin:$PATH" bash "$count_requests" "$dir/probe.exe" 1 \
    >"$dir/out" 2>"$dir/err"
  rc=$?
  starts=$(cat "$dir/starts" 2>/dev/null || echo 0)
  probe=$(cat "$dir/probe-runs" 2>/dev/null)
  ok=1
  [ "$rc" -eq "$want_rc" ] || ok=0
  [ "$starts" -eq "$want_starts" ] || ok=0
  [ "$probe" = "$want_probe" ] || ok=0
  grep -qxF "$want_err" "$dir/err" || ok=0
  if [ $ok = 1 ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: exit code $rc (want $want_rc), starts $starts (want $want_starts), probe: \"$probe\" (want \"$want_probe\")"
    sed 's/^/  err: /' "$dir/err"
    failures=$((failures + 1))
  fi
  [ -f "$dir/server.pid" ] && kill "$(cat "$dir/server.pid")" 2>/dev/null
}

# The probe prints no rows, so the counter ends the run with this line.
no_rows="count_requests: the probe printed no thread or rows"
case_of "a server that starts at once" "up 0" 1 1 "probe ran under the logging server" "$no_rows"
case_of "a server that is slow to say it is starting" "up 2" 1 1 \
  "probe ran under the logging server" "$no_rows"
case_of "a prefix held by another server: started again" "held;held;up 0" 1 3 \
  "probe ran under the logging server" "$no_rows"
case_of "a server that ends for another reason" "broken" 1 1 "" \
  "count_requests: the logging wineserver ended (exit code 1) before it said it was starting:"
limit=3
case_of "a server that never says it is starting" "silent" 1 1 "" \
  "count_requests: the logging wineserver did not say \"wineserver: starting\" within 3 s:"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
