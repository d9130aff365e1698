#!/usr/bin/env bash
# `vorlgl -idle` under headless sway 1.7, which offers the KDE idle protocol (org_kde_kwin_idle) and
# honours idle-inhibit. Checks that the waiter
# - starts the saver after the idle time, not before, and covers the output;
# - starts it again after the user's key has ended it and a new idle time has passed;
# - starts none while a visible window holds an idle inhibitor, and one once it lets go;
# - starts no second saver while one started by hand runs, and its own after that one's end;
# - ends on SIGTERM together with its saver, by the signal, leaving nothing behind.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_idle_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/sway_session.sh" "$1"
. "${0%/*}/../desktops/idle_checks.sh"
require_tools sway grim wtype setpriv
make_work wayland-idle
width=640 height=480
# A red desktop: the saver's black frame tells it apart.
cat > "$work/sway.conf" <<EOF
output * resolution ${width}x${height} bg #e01010 solid_color
EOF

session_env TMPDIR="$work/tmp" HOME="$work"
pids=()
waiter_pid=
hand_pid=
inhibit_pid=
cleanup() {
  for pid in $waiter_pid $hand_pid $inhibit_pid; do kill -9 "$pid" 2>/dev/null; done
  pkill -9 -P "${waiter_pid:-0}" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${as_user[@]}" "${env_vars[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for_sway
user() { "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$@"; }
start_seat $width $height $((width - 40)) 20
sleep 1
shot() { user grim -t ppm - > "$work/$1.ppm"; }
shot desktop
is red desktop 5 5 || skip "the desktop colour did not show"

idle=2
# saver_of_waiter: the pid of the waiter's saver, empty while none runs
# wait_for_saver SECONDS: the waiter's saver runs and covers the output within SECONDS (scaled)
wait_for_saver() {
  local deadline=$((SECONDS + $1 * slow)) saver=
  while [ $SECONDS -lt $deadline ]; do
    saver=$(saver_of_waiter)
    if [ -n "$saver" ]; then
      shot now
      is dark now 5 5 >/dev/null && return 0
    fi
    sleep 0.2
  done
  return 1
}
waiter_says() { grep -c "$1" "$work/waiter.out"; }

echo "== the saver starts after $idle s without input"
"${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$saver" -idle $idle -delay 40000 >"$work/waiter.out" 2>&1 &
waiter_pid=$!
sleep 1
kill -0 $waiter_pid 2>/dev/null || { echo "FAIL: the waiter ended: $(cat "$work/waiter.out")"; exit 1; }
grep -q "(org_kde_kwin_idle)" "$work/waiter.out" || fail "the waiter does not use sway's KDE idle protocol: $(cat "$work/waiter.out")"
[ -z "$(saver_of_waiter)" ] || fail "a saver started after 1 s of a $idle s idle time"
wait_for_saver 30 || fail "no saver covers the output $((30 * slow)) s after the start: $(cat "$work/waiter.out")"
first=$(saver_of_waiter)
# Between its fork and its exec the saver still carries the waiter's command line.
for _ in $(seq $((50 * slow))); do
  tr '\0' '\n' < "/proc/$first/cmdline" 2>/dev/null | grep -qx -- "-idle" || break
  sleep 0.1
done
tr '\0' ' ' < "/proc/$first/cmdline" | grep -q -- "-delay 40000" || fail "the saver did not get the user's options: $(tr '\0' ' ' < "/proc/$first/cmdline")"
# Whole arguments: the program's own path may hold "-idle" (a copy in the test's folder).
tr '\0' '\n' < "/proc/$first/cmdline" | grep -qx -- "-idle" && fail "the saver was given -idle too"

echo "== a key ends it; after the next $idle s it starts again"
user wtype a
saver_ends 10 || fail "the key did not end the saver"
grep -q "the saver ended with status 0" "$work/waiter.out" || fail "the saver did not end by the key: $(tail -2 "$work/waiter.out")"
wait_for_saver 30 || fail "no saver again after the return and $idle s"
second=$(saver_of_waiter)
[ "$second" != "$first" ] || fail "the same saver still runs"
user wtype a
saver_ends 10 || fail "the key did not end the second saver"

echo "== no saver while a window holds an idle inhibitor; one after it lets go"
"${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$client" inhibit >"$work/inhibit.out" 2>&1 &
inhibit_pid=$!
for _ in $(seq 50); do grep -q inhibiting "$work/inhibit.out" && break; sleep 0.1; done
grep -q inhibiting "$work/inhibit.out" || fail "the inhibiting window did not come up: $(cat "$work/inhibit.out")"
no_saver_for $((idle * 3)) || fail "a saver started while an idle inhibitor was held"
kill $inhibit_pid; wait $inhibit_pid 2>/dev/null; inhibit_pid=
wait_for_saver 30 || fail "no saver after the inhibitor went"
user wtype a
saver_ends 10 || fail "the key did not end the saver"

echo "== no second saver while one started by hand runs"
"${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$saver" >"$work/hand.out" 2>&1 &
hand_pid=$!
held=$(waiter_says "a saver runs already")
no_saver_for $((idle * 3)) || fail "the waiter started a second saver beside the one started by hand"
[ "$(waiter_says "a saver runs already")" -gt "$held" ] || fail "the waiter did not say why it started none: $(tail -2 "$work/waiter.out")"
kill -0 $hand_pid 2>/dev/null || fail "the saver started by hand ended early: $(cat "$work/hand.out")"
user wtype a
for _ in $(seq $((50 * slow))); do kill -0 $hand_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $hand_pid 2>/dev/null && fail "the key did not end the saver started by hand"
wait $hand_pid 2>/dev/null; hand_pid=
wait_for_saver 30 || fail "no saver of the waiter's after the one started by hand ended"

echo "== SIGTERM ends the waiter and its saver, nothing left"
stop_waiter "$work/hand.out"
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in the temporary folder: $left"

[ $failures -eq 0 ] && echo "ok: the idle waiter under sway" || { echo "--- waiter:"; cat "$work/waiter.out"; }
exit $((failures > 0))
