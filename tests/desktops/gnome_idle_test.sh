#!/usr/bin/env bash
# `vorlgl -idle` under headless gnome-shell, whose only idle source for a program is Mutter's idle
# monitor on the session bus (no Wayland idle protocol). Checks that the waiter
# - takes org.gnome.Mutter.IdleMonitor and starts the saver after the idle time, not before;
# - starts it again after a key (typed through mutter's remote desktop) has ended it and a new idle
#   time has passed;
# - with GNOME's session manager on the bus (gnome-session's own binary with an empty session) and
#   an idle inhibitor held through it (gnome-session-inhibit, as a video player holds one), starts
#   none, and starts one once the inhibitor is let go. (Mutter 43 itself holds its idle watches
#   back while the session manager reports an idle inhibitor; the waiter asks the manager as well,
#   for the idle monitors that do not.)
# - ends on SIGTERM together with its saver.
# gnome-shell runs as the user nobody when the test runs as root.
# Usage: gnome_idle_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/gnome_session.sh" "$1"
. "${0%/*}/idle_checks.sh"
make_work gnome-idle
require_tools gnome-session-inhibit /usr/libexec/gnome-session-binary
start_gnome_session
# The desktop allowed to be captured, as after `vorlgl -allow-desktop-capture`: the waiter's saver
# then takes the portal's path, the one a GNOME user who allowed it meets.
gnome_start_portal
gnome_screenshot_permission yes

waiter_pid=
inhibit_pid=
manager_pid=
end_waiter_test() {
  for pid in $waiter_pid $inhibit_pid $manager_pid; do kill -9 "$pid" 2>/dev/null; done
  [ -z "$waiter_pid" ] || pkill -9 -P "$waiter_pid" 2>/dev/null
  stop_gnome_session
}
trap end_waiter_test EXIT

idle=2
# wait_for_saver SECONDS: the waiter's saver runs and covers the screen within SECONDS (scaled)
wait_for_saver() {
  local deadline=$((SECONDS + $1 * slow))
  while [ $SECONDS -lt $deadline ]; do
    if [ -n "$(saver_of_waiter)" ]; then
      gnome_shot now 2>/dev/null && is dark now 5 40 >/dev/null && is dark now $((gnome_width - 6)) $((gnome_height / 2)) >/dev/null && return 0
    fi
    sleep 0.2
  done
  return 1
}
start_waiter() {
  "${as_user[@]}" "${env_vars[@]}" "$saver" -idle $idle >"$work/waiter.out" 2>&1 &
  waiter_pid=$!
}

echo "== the saver starts after $idle s without input, from Mutter's idle monitor"
start_waiter
sleep 1
kill -0 $waiter_pid 2>/dev/null || { echo "FAIL: the waiter ended: $(cat "$work/waiter.out")"; exit 1; }
grep -q "(org.gnome.Mutter.IdleMonitor)" "$work/waiter.out" || fail "the waiter does not use Mutter's idle monitor: $(cat "$work/waiter.out")"
[ -z "$(saver_of_waiter)" ] || fail "a saver started after 1 s of a $idle s idle time"
wait_for_saver 30 || fail "no saver covers the screen $((30 * slow)) s after the start: $(cat "$work/waiter.out")"
first=$(saver_of_waiter)

echo "== a key ends it; after the next $idle s it starts again"
gnome_key 45
saver_ends 10 || fail "the key did not end the saver"
grep -q "the saver ended with status 0" "$work/waiter.out" || fail "the saver did not end by the key: $(tail -2 "$work/waiter.out")"
wait_for_saver 30 || fail "no saver again after the return and $idle s"
[ "$(saver_of_waiter)" != "$first" ] || fail "the same saver still runs"
grep -q "org.gnome.SessionManager does not answer" "$work/waiter.out" ||
  fail "the waiter did not say that it sees no inhibitors without a session manager: $(cat "$work/waiter.out")"
stop_waiter

echo "== with GNOME's session manager: none while an idle inhibitor is held, one once it goes"
# gnome-session's own manager with a session of no components: the shell runs already.
mkdir -p "$work/home/.local/share/gnome-session/sessions"
printf '[GNOME Session]\nName=Tests\nRequiredComponents=\n' >"$work/home/.local/share/gnome-session/sessions/tests.session"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody "$work/home/.local"
"${as_user[@]}" "${env_vars[@]}" XDG_DATA_DIRS="$work/home/.local/share:/usr/share" \
  /usr/libexec/gnome-session-binary --builtin --session=tests >"$work/session-manager.log" 2>&1 &
manager_pid=$!
for _ in $(seq $((50 * slow))); do
  gnome_user gdbus call --session --timeout 2 --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
    --method org.gnome.SessionManager.IsInhibited 8 >/dev/null 2>&1 && break
  sleep 0.2
done
gnome_user gdbus call --session --timeout 2 --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
  --method org.gnome.SessionManager.IsInhibited 8 >/dev/null 2>&1 ||
  skip "gnome-session's manager did not come up: $(tail -3 "$work/session-manager.log")"
"${as_user[@]}" "${env_vars[@]}" gnome-session-inhibit --inhibit idle --reason "a video plays" sleep 600 \
  >"$work/inhibit.log" 2>&1 &
inhibit_pid=$!
for _ in $(seq 50); do
  gnome_user gdbus call --session --timeout 2 --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
    --method org.gnome.SessionManager.IsInhibited 8 2>/dev/null | grep -q true && break
  sleep 0.1
done
gnome_user gdbus call --session --timeout 2 --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
  --method org.gnome.SessionManager.IsInhibited 8 2>/dev/null | grep -q true || fail "gnome-session-inhibit holds no idle inhibitor"
start_waiter
no_saver_for $((idle * 3)) || fail "a saver started while an idle inhibitor was held"
grep -q "the saver starts" "$work/waiter.out" && fail "the waiter started a saver while an idle inhibitor was held"
kill $inhibit_pid; wait $inhibit_pid 2>/dev/null; inhibit_pid=
wait_for_saver 30 || fail "no saver after the inhibitor went: $(cat "$work/waiter.out")"

echo "== SIGTERM ends the waiter and its saver"
stop_waiter

[ $failures -eq 0 ] && echo "ok: the idle waiter under GNOME" || { echo "--- waiter:"; cat "$work/waiter.out"; }
exit $((failures > 0))
