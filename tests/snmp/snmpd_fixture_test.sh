#!/bin/sh
# snmpd_fixture.sh's waits, on the real snmpd: a start waits for snmpd to
# answer however long that takes (here snmpget is slowed: it fails for the
# first 15 s, as on a loaded first run), a snmpd that ends at once is told
# at once, and a stop ends snmpd.
#   snmpd_fixture_test.sh <snmpd_fixture.sh> <device_subtree.py> <work dir> <port>
# Uses <port> and the one after it: the first snmpd's subtree helper may
# hold its socket for a moment after snmpd has gone.
set -u
. "$(dirname "$0")/../../scripts/await.sh"
fixture=$1
subtree=$2
dir=$(realpath -m "$3")
port=$4
rm -rf "$dir"
mkdir -p "$dir/bin"

# An snmpget that fails until 15 s after its first call, then is the real one.
cat >"$dir/bin/snmpget" <<FAKE
#!/bin/sh
[ -f "$dir/first-call" ] || date +%s >"$dir/first-call"
[ \$((\$(date +%s) - \$(cat "$dir/first-call"))) -ge 15 ] || exit 1
exec /usr/bin/snmpget "\$@"
FAKE
chmod +x "$dir/bin/snmpget"

failures=0
check() {  # <what> <command...>
  what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
alive() { [ -f "$1/snmpd.pid" ] && kill -0 "$(cat "$1/snmpd.pid")" 2>/dev/null; }
said() { grep -qxF "$2" "$1"; }

# A snmpd slow to answer.
PATH="$dir/bin:$PATH" sh "$fixture" start "$dir/slow" "$port" "$subtree" >"$dir/slow.out" 2>&1
rc=$?
check "a snmpd slow to answer is waited for (exit code $rc)" [ $rc -eq 0 ]
check "it serves after the start" alive "$dir/slow"
pid=$(cat "$dir/slow/snmpd.pid" 2>/dev/null || echo 0)
sh "$fixture" stop "$dir/slow"
check "a stop ends it" sh -c "! kill -0 $pid 2>/dev/null"

# A snmpd that cannot bind its port ends at once: told so, long before any
# limit.
port=$((port + 1))
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
print("bound", flush=True)
time.sleep(120)' "$port" >"$dir/holder.out" 2>&1 &
holder=$!
if ! await_event 60 "$holder" grep -q '^bound$' "$dir/holder.out"; then
  echo "FAILED: the port holder did not bind 127.0.0.1:$port within 60 s:"; cat "$dir/holder.out"
  exit 1
fi
start=$(date +%s)
XO_SNMPD_LIMIT=300 sh "$fixture" start "$dir/held" "$port" "$subtree" >"$dir/held.out" 2>&1
rc=$?
took=$(($(date +%s) - start))
kill "$holder"
check "a snmpd that ended is a failure (exit code $rc)" [ $rc -eq 1 ]
check "told in $took s, not at the limit of 300 s" [ $took -lt 40 ]
check "which says so" said "$dir/held.out" "snmpd ended before it answered on 127.0.0.1:$port"
sh "$fixture" stop "$dir/held"

if [ $failures -ne 0 ]; then
  for f in "$dir"/*.out; do sed "s|^|  $(basename "$f"): |" "$f"; done
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
