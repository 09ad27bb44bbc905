#!/bin/sh
# xodvnt-host listen with its output read by `head -3`, as a person runs it:
# once head has its lines and is gone, listen must end by itself, delete its
# peers and close the server, and say why on standard error (exit code 1),
# rather than run on for no one until its time limit.
#   host_listen_reader_gone_test.sh <xodvnt-host.exe> <devsim.exe> <port> <work dir>
set -u
host=$1
devsim=$2
port=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir"

mkfifo "$dir/in"
wine "$devsim" --udp 127.0.0.48 "127.0.0.48:$port" plain=tick count=0 interval=50 \
  <"$dir/in" >"$dir/sim" 2>&1 &
sim=$!
exec 3>"$dir/in"  # devsim ends when its input closes
stop() {
  exec 3>&-
  i=0
  while kill -0 "$sim" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT

# --seconds 40 ends it at the latest, well inside CTest's limit, so that a
# listen that runs on fails here by its own check. The host tool's exit
# code is written out from inside the pipeline.
start=$(date +%s)
{ wine "$host" --trace-file "$(winepath -w "$dir/trace")" listen --port "$port" --ip 127.0.0.48 \
    --seconds 40 2>"$dir/err"; echo $? >"$dir/rc"; } | head -3 >"$dir/out"
took=$(( $(date +%s) - start ))
rc=$(cat "$dir/rc")

failures=0
check() {  # <what> <command...>
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
tr -d '\r' <"$dir/out" >"$dir/printed"
tr -d '\r' <"$dir/err" >"$dir/err.txt"
check "head got the first three lines" [ "$(sed -n 1,2p "$dir/printed")" = "listening on port $port
peer 127.0.0.48" ]
check "the third is a datagram" grep -q " from 127.0.0.48:[0-9]* 4 bytes: tick$" "$dir/printed"
check "listen ended long before its 40 s limit (took ${took} s)" [ "$took" -lt 20 ]
check "exit code 1 (was $rc)" [ "$rc" -eq 1 ]
check "why, on standard error" grep -qx \
  'xodvnt-host listen: standard output is closed (its reader is gone): stopped after [0-9]* datagrams; closed' \
  "$dir/err.txt"
tr -d '\r' <"$dir/trace" | sed -n 's/^.* NET: //p' | grep -E 'DeleteIp|CloseXoNetUdpServer' >"$dir/tail"
printf '%s\n' \
  'XoNetUdpServerDeleteIp:: Type[1] Ip[127.0.0.48] Node[] RemainCnt[0]' \
  'XoDvNet:: CloseXoNetUdpServer' \
  'XoDvNet:: CloseXoNetUdpServer complete!' >"$dir/want"
check "the peer deleted, then the server closed" cmp -s "$dir/want" "$dir/tail"
if [ $failures -ne 0 ]; then
  echo "--- output"; cat "$dir/printed" "$dir/err.txt"; echo "--- trace lines"; cat "$dir/tail"
fi
exit $failures
