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
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

wineserver -f -d1 </dev/null >/dev/null 2>"$work/requests.log" &
server=$!
# Ready once its socket exists (a client that came first would start a
# server of its own, without the log).
socket_dir="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
ready=0
for _ in $(seq 600); do
  if compgen -G "/tmp/*/$socket_dir/socket" >/dev/null || compgen -G "/tmp/.wine-*/$socket_dir/socket" >/dev/null; then
    ready=1
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ $ready = 0 ]; then
  echo "count_requests: the logging wineserver did not come up within 30 s:" >&2
  tail -5 "$work/requests.log" >&2
  exit 1
fi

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
