#!/usr/bin/env bash
# Counts the wineserver requests of each operation of the request-count
# table: runs request_count_probe.exe under a wineserver of its own (a fresh
# prefix, started with -f -d1 so that it logs every request it serves), then
# reads the log (count_requests.py). Nothing an earlier run left is used.
#   count_requests.sh [--check] [--bench] [--skip ROW]... [--only ROW]... <probe.exe> [rounds]
# XO_KEEP_REQUEST_LOG=1 keeps the log and the probe's output (the path goes
# to standard error).
# Needs the test network namespace (scripts/testnet.sh): the probe's peers
# are on loopback.
set -euo pipefail
here=$(dirname "$(realpath "$0")")

options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check|--bench) options+=("$1"); shift ;;
    --skip|--only) options+=("$1" "$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--check] [--bench] [--skip ROW] [--only ROW] <probe.exe> [rounds]" >&2; exit 2; }
probe=$(realpath "$1")
rounds=${2:-5}

work=$(mktemp -d /tmp/xo-request-counts.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$server" ]; then wait "$server" 2>/dev/null || true; fi
  if [ -n "${XO_KEEP_REQUEST_LOG:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"

# The prefix is made by an ordinary server: its requests are not wanted.
wine wineboot </dev/null >/dev/null 2>&1 || true

# Starts the logging server and waits until it says it serves the prefix:
# it writes "wineserver: starting (pid=N)" once its socket is made, so a
# client after that comes to it. A process of wineboot's that was still
# starting when its server was stopped starts an ordinary server of its own,
# and a server that finds the prefix held ends at once with status 2: then
# the other one is stopped and the logging server started again. The limit
# is on the clock, generous for a loaded machine.
limit=${XO_LOGGING_SERVER_LIMIT:-300}
start_logging_server() {
  local deadline=$((SECONDS + limit)) held=0 status
  while :; do
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -f -d1 </dev/null >/dev/null 2>"$work/requests.log" &
    server=$!
    while ! grep -qx "wineserver: starting (pid=$server)" "$work/requests.log" 2>/dev/null; do
      if ! kill -0 "$server" 2>/dev/null; then
        wait "$server"
        status=$?
        server=
        if [ $status = 2 ] && [ $SECONDS -lt $deadline ]; then
          held=$((held + 1))
          break
        fi
        echo "count_requests: the logging wineserver ended (exit code $status) before it said it was starting$([ $held = 0 ] || echo ", after another server had held the prefix $held time(s)"):" >&2
        tail -5 "$work/requests.log" >&2
        return 1
      fi
      if [ $SECONDS -ge $deadline ]; then
        echo "count_requests: the logging wineserver did not say \"wineserver: starting\" within $limit s:" >&2
        tail -5 "$work/requests.log" >&2
        return 1
      fi
      sleep 0.05
    done
    [ -z "$server" ] || return 0
  done
}
start_logging_server || exit 1

set +e
wine "$probe" "$rounds" </dev/null >"$work/probe.out" 2>"$work/probe.err"
rc=$?
set -e
wineserver -k >/dev/null 2>&1 || true
wait "$server" 2>/dev/null || true
server=
if [ $rc -ne 0 ]; then
  echo "count_requests: the probe failed (exit code $rc):" >&2
  cat "$work/probe.err" >&2
  exit 1
fi
python3 "$here/count_requests.py" "${options[@]}" "$work/probe.out" "$work/requests.log"
