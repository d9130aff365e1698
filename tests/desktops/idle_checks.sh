# The checks the `vorlgl -idle` tests share, whatever the desktop: sourced after sway_session.sh
# (for `fail` and `slow`) by a script that starts the waiter as $waiter_pid, its output in
# $work/waiter.out.

# The waiter's saver, if one runs.
saver_of_waiter() { pgrep -P "$waiter_pid" 2>/dev/null | head -1; }
# saver_runs_within SECONDS: a saver of the waiter's runs within SECONDS (scaled)
saver_runs_within() {
  local deadline=$((SECONDS + $1 * slow))
  while [ $SECONDS -lt $deadline ]; do
    [ -n "$(saver_of_waiter)" ] && return 0
    sleep 0.2
  done
  return 1
}
# saver_ends SECONDS: the waiter's saver is gone within SECONDS (scaled)
saver_ends() {
  local deadline=$((SECONDS + $1 * slow))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(saver_of_waiter)" ] && return 0
    sleep 0.1
  done
  return 1
}
# no_saver_for SECONDS: no saver of the waiter's appears during SECONDS
no_saver_for() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(saver_of_waiter)" ] || return 1
    sleep 0.2
  done
}
# stop_waiter [OUTPUT...]: SIGTERM ends the waiter by that signal, and its saver with it; no
# sanitizer report in the waiter's output or in the other OUTPUT files.
stop_waiter() {
  local saver status
  saver=$(saver_of_waiter)
  kill -TERM "$waiter_pid"
  for _ in $(seq $((100 * slow))); do kill -0 "$waiter_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$waiter_pid" 2>/dev/null; then
    fail "the waiter still runs after SIGTERM"
  else
    wait "$waiter_pid"; status=$?
    [ $status -eq $((128 + 15)) ] || fail "the waiter ended with status $status, not by SIGTERM"
  fi
  [ -n "$saver" ] && kill -0 "$saver" 2>/dev/null && fail "its saver still runs after the waiter ended"
  waiter_pid=
  ! grep -q Sanitizer "$work/waiter.out" "$@" ||
    fail "a sanitizer report: $(grep -h -m1 Sanitizer "$work/waiter.out" "$@")"
}
