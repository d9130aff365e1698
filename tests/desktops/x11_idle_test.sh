#!/usr/bin/env bash
# `vorlgl -idle` on X11 without a desktop: a private Xvfb, whose idle counter MIT-SCREEN-SAVER
# reads, no session bus and no compositor. Checks that the waiter
# - takes MIT-SCREEN-SAVER, and starts no saver while xdotool moves the pointer (XTest input counts
#   as activity), then one after the idle time, whose window shows;
# - starts it again after a key (xdotool) has ended it and a new idle time has passed;
# - starts none while XResetScreenSaver is called (as video players do), and one after;
# - is the only waiter of the session: a second one ends with status 1;
# - ends on SIGTERM together with its saver;
# - leaves the display to a running XScreenSaver daemon: it says so and ends with status 1.
# Everything runs as the user nobody when the test runs as root (the daemon refuses root).
# Usage: x11_idle_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

here=${0%/*}
. "$here/../wayland/sway_session.sh" "$1"
. "$here/idle_checks.sh"
. "$here/../../scripts/xvfb.sh"
require_tools Xvfb xdotool xwininfo xset xscreensaver xscreensaver-command setpriv
make_work x11-idle home

waiter_pid=
daemon_pid=
xvfb_pid=
cleanup() {
  for pid in $waiter_pid $daemon_pid; do kill -9 "$pid" 2>/dev/null; done
  [ -z "$waiter_pid" ] || pkill -9 -P "$waiter_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work/xvfb.log" -screen 0 800x600x24 -nolisten tcp || exit 1
# No bus and no compositor: the X server's counter is the only idle source.
session_env TMPDIR="$work/tmp" HOME="$work/home" DISPLAY="$xvfb_display" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset WAYLAND_DISPLAY
x() { "${as_user[@]}" "${env_vars[@]}" "$@"; }

idle=2
# saver_shows SECONDS: the waiter's saver runs and its full-screen window is mapped within SECONDS (scaled)
saver_shows() {
  local deadline=$((SECONDS + $1 * slow))
  while [ $SECONDS -lt $deadline ]; do
    [ -n "$(saver_of_waiter)" ] && x xwininfo -root -tree 2>/dev/null | grep -q '"Marlo ScreenSaver".*800x600' && return 0
    sleep 0.2
  done
  return 1
}

echo "== no saver while the pointer moves; one after $idle s without input"
"${as_user[@]}" "${env_vars[@]}" "$saver" -idle $idle -fps >"$work/waiter.out" 2>&1 &
waiter_pid=$!
for i in $(seq 12); do
  x xdotool mousemove $((100 + i * 20)) $((100 + i * 10))
  sleep 0.5
done
kill -0 $waiter_pid 2>/dev/null || { echo "FAIL: the waiter ended: $(cat "$work/waiter.out")"; exit 1; }
grep -q "(MIT-SCREEN-SAVER)" "$work/waiter.out" || fail "the waiter does not use MIT-SCREEN-SAVER: $(cat "$work/waiter.out")"
[ -z "$(saver_of_waiter)" ] || fail "a saver started while the pointer moved every half second"
saver_shows 30 || fail "no saver window $((30 * slow)) s after the last input: $(cat "$work/waiter.out")"
first=$(saver_of_waiter)
x timeout 10 "$saver" -idle $idle >"$work/second.out" 2>&1
status=$?
[ $status -eq 1 ] && grep -q "another vorlgl -idle waits in this session already" "$work/second.out" ||
  fail "a second waiter in the session did not end with status 1 and why (status $status): $(cat "$work/second.out")"

echo "== a key ends it; after the next $idle s it starts again"
x xdotool key a
saver_ends 10 || fail "the key did not end the saver"
grep -q "the saver ended with status 0" "$work/waiter.out" || fail "the saver did not end by the key: $(tail -2 "$work/waiter.out")"
saver_shows 30 || fail "no saver again after the return and $idle s"
[ "$(saver_of_waiter)" != "$first" ] || fail "the same saver still runs"

echo "== a player's XResetScreenSaver (xset s reset) holds it off too"
x xdotool key a
saver_ends 10 || fail "the key did not end the second saver"
for _ in $(seq 10); do
  x xset s reset
  sleep 0.5
done
[ -z "$(saver_of_waiter)" ] || fail "a saver started while XResetScreenSaver was called every half second"
saver_shows 30 || fail "no saver once the resets stopped"

echo "== SIGTERM ends the waiter and its saver"
stop_waiter
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in the temporary folder: $left"

echo "== with the XScreenSaver daemon running the waiter leaves the display to it"
printf 'mode: blank\ntimeout: 0:30:00\nlock: False\nsplash: False\ndpmsEnabled: False\n' >"$work/home/.xscreensaver"
[ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home/.xscreensaver"
"${as_user[@]}" "${env_vars[@]}" xscreensaver -no-splash >"$work/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq $((100 * slow))); do x xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
x xscreensaver-command -version >/dev/null 2>&1 || skip "the XScreenSaver daemon did not start: $(tail -3 "$work/daemon.log")"
x timeout 10 "$saver" -idle $idle >"$work/beside.out" 2>&1
status=$?
[ $status -eq 1 ] || fail "beside the daemon the waiter ended with status $status, not 1"
grep -q "the XScreenSaver daemon runs on this display" "$work/beside.out" || fail "the waiter did not say why it ended: $(cat "$work/beside.out")"

[ $failures -eq 0 ] && echo "ok: the idle waiter on X11" || { echo "--- waiter:"; cat "$work/waiter.out"; }
exit $((failures > 0))
