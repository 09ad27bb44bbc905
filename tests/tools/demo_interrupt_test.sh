#!/bin/bash
# The tour stopped in the middle of a section, two ways: Ctrl-C, which
# reaches its whole process group as at a terminal, and SIGTERM to the tour's
# shell alone, as a supervisor sends it (the simulator then hears nothing).
# Either way it must say so, end with 130 and stop the simulator it started,
# whose TCP port is then free again.
#   demo_interrupt_test.sh <demo.sh> <bin dir> <work dir>
set -u
set -m  # the tour gets a process group of its own, as at a terminal
demo=$1
bin=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"

. "$(dirname "$0")/../../scripts/await.sh"
failures=0
check() {  # <what> <command...>
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# The tour's echo device listened on this port: a new simulator gets it only
# once the old one has gone.
port_is_free() {  # <name>
  mkfifo "$dir/$1.in"
  wine "$bin/devsim.exe" --seconds 10 --tcp listen 127.0.0.1:16301 echo <"$dir/$1.in" \
    >"$dir/$1.sim" 2>&1 &
  local sim=$!
  exec 3>"$dir/$1.in"
  # Ready, or ended because the port was taken.
  await_event 45 "$sim" grep -q '^ready' "$dir/$1.sim"
  exec 3>&-
  wait "$sim"
  grep -q '^ready' "$dir/$1.sim"
}

stop_tour() {  # <name> <signal> <target: group|shell>
  local name=$1 signal=$2 target=$3 out=$dir/$1.transcript
  bash "$demo" --inside --bin "$bin" --work "$dir/$name" >"$out" 2>&1 &
  local tour=$!
  if ! await_event 45 "$tour" grep -q '^== 3\.' "$out"; then
    echo "FAILED: $name: the tour did not reach its third section within 45 s:"; cat "$out"
    kill -- -"$tour" 2>/dev/null
    failures=$((failures + 1))
    return
  fi
  sleep 0.3
  if [ "$target" = group ]; then kill -"$signal" -- -"$tour"; else kill -"$signal" "$tour"; fi
  wait "$tour"
  local rc=$?
  check "$name: exit code 130 (was $rc)" [ "$rc" -eq 130 ]
  check "$name: it says it was interrupted" grep -qx 'tour interrupted' "$out"
  check "$name: no end line" sh -c "! grep -q '^tour: ' '$out'"
  check "$name: the tour's simulator is gone (its port is free)" port_is_free "$name"
  if [ $failures -ne 0 ]; then
    echo "--- $name transcript"; cat "$out"; echo "--- simulator"; cat "$dir/$name.sim"
  fi
}

stop_tour ctrl-c INT group
stop_tour sigterm TERM shell
exit $failures
