#!/usr/bin/env bash
# `vorlgl -idle` under KWin (KDE Plasma's compositor, 5.27 in Debian 12) started virtual, which
# offers ext-idle-notify-v1 beside KDE's older idle protocol and honours idle-inhibit. Checks that
# the waiter takes ext-idle-notify-v1; starts no saver while a visible window holds an idle
# inhibitor, and one once it lets go; and ends on SIGTERM together with its saver.
# /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that a container may refuse:
# a plain copy of it runs. As root everything runs as the user nobody.
# Usage: kwin_idle_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/../wayland/sway_session.sh" "$1"
. "${0%/*}/idle_checks.sh"
require_tools kwin_wayland dbus-daemon setpriv
make_work kwin-idle home
mkdir -p -m 755 "$work/kwin" && cp /usr/bin/kwin_wayland "$work/kwin/" || skip "cannot copy kwin_wayland"

session_env HOME="$work/home" TMPDIR="$work/tmp" XDG_CURRENT_DESKTOP=KDE KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus"
pids=()
waiter_pid=
inhibit_pid=
cleanup() {
  for pid in $waiter_pid $inhibit_pid; do kill -9 "$pid" 2>/dev/null; done
  [ -z "$waiter_pid" ] || pkill -9 -P "$waiter_pid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${as_user[@]}" "${env_vars[@]}" dbus-daemon --session --address="unix:path=$work/run/bus" --nofork >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/run/bus" ] && break; sleep 0.1; done
"${as_user[@]}" "${env_vars[@]}" "$work/kwin/kwin_wayland" --virtual --no-lockscreen --socket wayland-kwin \
  --width 800 --height 600 >"$work/kwin.log" 2>&1 &
pids+=($!)
for _ in $(seq $((100 * slow))); do [ -S "$work/run/wayland-kwin" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-kwin" ] || { tail -5 "$work/kwin.log"; skip "KWin did not start"; }
sleep 1

idle=2

echo "== none while a window holds an idle inhibitor; one after $idle s once it lets go"
# Not through the function `user`: in the background that would be a shell, and $! its pid.
"${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY=wayland-kwin "$client" inhibit >"$work/inhibit.out" 2>&1 &
inhibit_pid=$!
for _ in $(seq 50); do grep -q inhibiting "$work/inhibit.out" && break; sleep 0.1; done
grep -q inhibiting "$work/inhibit.out" || skip "the inhibiting window did not come up under KWin: $(cat "$work/inhibit.out")"
"${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY=wayland-kwin "$saver" -idle $idle >"$work/waiter.out" 2>&1 &
waiter_pid=$!
no_saver_for $((idle * 3)) || fail "a saver started while an idle inhibitor was held"
kill -0 $waiter_pid 2>/dev/null || { echo "FAIL: the waiter ended: $(cat "$work/waiter.out")"; exit 1; }
grep -q "(ext-idle-notify-v1)" "$work/waiter.out" || fail "the waiter does not use KWin's ext-idle-notify-v1: $(cat "$work/waiter.out")"
kill $inhibit_pid; wait $inhibit_pid 2>/dev/null; inhibit_pid=
saver_runs_within 30 || fail "no saver after the inhibitor went: $(cat "$work/waiter.out")"
sleep 1
[ -n "$(saver_of_waiter)" ] || fail "the saver ended at once: $(cat "$work/waiter.out")"

echo "== SIGTERM ends the waiter and its saver"
stop_waiter

[ $failures -eq 0 ] && echo "ok: the idle waiter under KWin" || { echo "--- waiter:"; cat "$work/waiter.out"; }
exit $((failures > 0))
