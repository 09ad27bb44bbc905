#!/bin/sh
# xodvnt-host listen interrupted as a person does it: Ctrl-C, which Wine
# delivers for SIGINT. The tool must delete its peers, then close the server
# (the close goes through only with an empty peer table), and end with 130,
# the usual code after an interrupt.
#   host_listen_interrupt_test.sh <xodvnt-host.exe> <devsim.exe> <port> <work dir>
set -u
host=$1
devsim=$2
port=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir"

. "$(dirname "$0")/wine_loader.sh"  # loader_of

mkfifo "$dir/in"
wine "$devsim" --udp 127.0.0.46 "127.0.0.46:$port" node=DEV-I count=0 interval=100 \
  <"$dir/in" >"$dir/sim" 2>&1 &
sim=$!
exec 3>"$dir/in"  # devsim ends when its input closes
listen=
stop() {
  exec 3>&-
  [ -n "$listen" ] && kill "$listen" 2>/dev/null
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT

"$(loader_of "$host")" "$host" --trace-file "$(winepath -w "$dir/trace")" listen --port "$port" --ip 127.0.0.47 \
  --node DEV-I --seconds 30 >"$dir/out" 2>"$dir/err" &
listen=$!
. "$(dirname "$0")/../../scripts/await.sh"
status_shown() { grep -q ' node DEV-I: ' "$dir/out" 2>/dev/null; }
if ! await_event 45 "$listen" status_shown; then
  echo "listen showed no status message within 45 s, or ended:"; cat "$dir/out" "$dir/sim"; exit 1
fi
kill -INT "$listen"
wait "$listen"
rc=$?
listen=

failures=0
check() {  # <what> <command...>
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
check "exit code 130 (was $rc)" [ "$rc" -eq 130 ]
tr -d '\r' <"$dir/out" >"$dir/printed"
check "the end line" grep -q 'datagrams, interrupted; closed$' "$dir/printed"
check "interrupted, on standard error" [ "$(tr -d '\r' <"$dir/err")" = "xodvnt-host listen: interrupted" ]
# The trace in order: the two deletes (the node peer with the address its
# reads learned), then the close that completes.
tr -d '\r' <"$dir/trace" | sed -n 's/^.* NET: //p' | grep -E 'DeleteIp|CloseXoNetUdpServer' >"$dir/tail"
printf '%s\n' \
  'XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.47] Node[] RemainCnt[1]' \
  'XoNetUdpServerDeleteIp:: Type[2] Ip[127.0.0.46] Node[DEV-I] RemainCnt[0]' \
  'XoDvNet:: CloseXoNetUdpServer' \
  'XoDvNet:: CloseXoNetUdpServer complete!' >"$dir/want"
check "peers deleted, then the server closed" cmp -s "$dir/want" "$dir/tail"
if [ $failures -ne 0 ]; then
  echo "--- output"; cat "$dir/out" "$dir/err"; echo "--- trace lines"; cat "$dir/tail"
fi
exit $failures
