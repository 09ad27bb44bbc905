#!/bin/sh
# Ctrl-C (SIGINT, which Wine delivers as a console Ctrl-C) during each
# command of the host tool that waits, and during the simulator: each must
# close what it opened, say so on standard error and end with 130.
#   host_interrupt_test.sh <xodvnt-host.exe> <devsim.exe> <port> <work dir>
# Uses <port> (TCP, the echo device) and <port>+1 (UDP, where nothing answers).
set -u
host=$1
devsim=$2
port=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir"

. "$(dirname "$0")/wine_loader.sh"  # loader_of
host_loader=$(loader_of "$host")
sim_loader=$(loader_of "$devsim")

failures=0
check() {  # <what> <command...>
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# await <what> <pid> <file> <pattern>: until <file> holds a line with
# <pattern>, for at most 45 s on the clock.
. "$(dirname "$0")/../../scripts/await.sh"
holds() { tr -d '\r' <"$1" 2>/dev/null | grep -q -- "$2"; }
await() {
  await_event 45 "$2" holds "$3" "$4" && return 0
  echo "FAILED: $1: no \"$4\" in $3 within 45 s, or it ended:"; cat "$3" 2>/dev/null; return 1
}
# The trace lines (texts only) of <log> that match <pattern>.
trace_tail() { tr -d '\r' <"$1" | sed -n 's/^.* NET: //p' | grep -E -- "$2"; }
errors_of() { tr -d '\r' <"$1"; }

# The simulator: an echo device, interrupted last.
mkfifo "$dir/sim.in"
"$sim_loader" "$devsim" --tcp listen "127.0.0.1:$port" echo <"$dir/sim.in" >"$dir/sim.out" \
  2>"$dir/sim.err" &
sim=$!
exec 3>"$dir/sim.in"  # devsim ends when its input closes
pending=
stop() {
  [ -n "$pending" ] && kill "$pending" 2>/dev/null
  exec 3>&- 4>&- 2>/dev/null
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT
await "the simulator" "$sim" "$dir/sim.err" '^ready$' || exit 1

# device: reading a device that sends nothing, for up to 60 s.
"$host_loader" "$host" --trace-file "$(winepath -w "$dir/device.log")" device 127.0.0.1 "$port" \
  --read 100 --wait 60000 >"$dir/device.out" 2>"$dir/device.err" &
pending=$!
if await "device" "$pending" "$dir/device.log" 'ReadXoNetDevice --ReadSize\['; then
  kill -INT "$pending"; wait "$pending"; rc=$?; pending=
  check "device: exit code 130 (was $rc)" [ "$rc" -eq 130 ]
  check "device: what it read, then the close" \
    sh -c "tr -d '\r' <'$dir/device.out' | grep -qx 'read 0 bytes: ' &&
           tr -d '\r' <'$dir/device.out' | tail -1 | grep -q '^close: '"
  check "device: interrupted, on standard error" \
    [ "$(errors_of "$dir/device.err")" = "xodvnt-host device: interrupted" ]
  printf '%s\n' 'XoDvNet:: CloseXoNetDevice' 'XoNet:: CloseDevice' 'XoNet:: CloseDevice FD_CLOSED' \
    >"$dir/device.want"
  trace_tail "$dir/device.log" 'Close' >"$dir/device.tail"
  check "device: the channel closed gracefully" cmp -s "$dir/device.want" "$dir/device.tail"
else
  failures=$((failures + 1))
fi

# udp-send: waiting up to 60 s for an answer from a port where nothing listens.
silent=$((port + 1))
"$host_loader" "$host" --trace-file "$(winepath -w "$dir/udp.log")" udp-send 127.0.0.48 "$silent" \
  ping --reply 60000 >"$dir/udp.out" 2>"$dir/udp.err" &
pending=$!
if await "udp-send" "$pending" "$dir/udp.log" 'XoNet:: SendUDP '; then
  kill -INT "$pending"; wait "$pending"; rc=$?; pending=
  check "udp-send: exit code 130 (was $rc)" [ "$rc" -eq 130 ]
  check "udp-send: interrupted, on standard error" \
    [ "$(errors_of "$dir/udp.err")" = "xodvnt-host udp-send: interrupted" ]
  printf '%s\n' 'XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.48] Node[] RemainCnt[0]' \
    'XoDvNet:: CloseXoNetUdpServer' 'XoDvNet:: CloseXoNetUdpServer complete!' >"$dir/udp.want"
  trace_tail "$dir/udp.log" 'DeleteIp|CloseXoNetUdpServer' >"$dir/udp.tail"
  check "udp-send: the peer deleted, then the server closed" cmp -s "$dir/udp.want" "$dir/udp.tail"
else
  failures=$((failures + 1))
fi

# verify: waiting for a password on standard input that never comes. It has
# opened nothing yet; it must end at once, without a client object.
mkfifo "$dir/verify.in"
"$host_loader" "$host" --trace-file "$(winepath -w "$dir/verify.log")" verify "127.0.0.1:$silent" \
  <"$dir/verify.in" >"$dir/verify.out" 2>"$dir/verify.err" &
pending=$!
exec 4>"$dir/verify.in"
# Blocked on its input: its main thread sleeps in a pipe read, and stays
# there (Wine's calls to its server read a pipe too, but briefly).
# Ten looks in a row, for at most 45 s on the clock.
still=0
until_time=$(($(date +%s) + 45))
while [ $still -lt 10 ] && [ "$(date +%s)" -lt $until_time ]; do
  if grep -qs pipe_read /proc/"$pending"/wchan; then still=$((still + 1)); else still=0; fi
  sleep 0.05
done
[ $still -ge 10 ] || echo "verify was not seen blocked on its input within 45 s"
kill -INT "$pending"; wait "$pending"; rc=$?; pending=
exec 4>&-
check "verify: exit code 130 (was $rc)" [ "$rc" -eq 130 ]
check "verify: interrupted, on standard error" \
  [ "$(errors_of "$dir/verify.err")" = "xodvnt-host verify: interrupted" ]
check "verify: nothing on standard output" [ ! -s "$dir/verify.out" ]
check "verify: no client object made" [ ! -s "$dir/verify.log" ]

# The simulator itself.
kill -INT "$sim"; wait "$sim"; rc=$?
check "devsim: exit code 130 (was $rc)" [ "$rc" -eq 130 ]
check "devsim: its last report" [ "$(errors_of "$dir/sim.err" | tail -1)" = "interrupted" ]
check "devsim: nothing on standard output" [ ! -s "$dir/sim.out" ]
sim=

if [ $failures -ne 0 ]; then
  for f in device udp verify; do
    echo "--- $f"; cat "$dir/$f.out" "$dir/$f.err" 2>/dev/null; tr -d '\r' <"$dir/$f.log" 2>/dev/null | tail -8
  done
  echo "--- devsim"; cat "$dir/sim.err"
fi
exit $failures
