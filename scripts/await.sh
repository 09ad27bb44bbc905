# Waiting for an event of a peer, sourced by the scripts that start one:
#   . scripts/await.sh
#   await_event <seconds> <pid or -> <command...>
# Runs <command> every 50 ms until it succeeds (returns 0). Gives up when the
# process <pid> has ended (returns 1, after one last try, since it may have
# done its work and gone) or when <seconds> have passed on the clock
# (returns 2). The limit is a time, not a count of tries: on a loaded
# machine each try takes longer, and a count would bet on the machine's
# speed. Callers give generous limits and say in words what they waited for.
# POSIX sh, for the scripts that run under /bin/sh.
await_event() {
  _await_limit=$1 _await_pid=$2
  shift 2
  _await_end=$(($(date +%s) + _await_limit))
  while :; do
    "$@" && return 0
    if [ "$_await_pid" != - ] && ! kill -0 "$_await_pid" 2>/dev/null; then
      "$@" && return 0
      return 1
    fi
    [ "$(date +%s)" -lt "$_await_end" ] || return 2
    sleep 0.05
  done
}
