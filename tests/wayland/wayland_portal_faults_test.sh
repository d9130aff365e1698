#!/usr/bin/env bash
# The saver against a portal that misbehaves: headless sway, a private D-Bus session bus (a real
# dbus-daemon with no services to start) and the fake portal of tests/dbus on it, the saver made to
# take the portal's path with VORLGL_WAYLAND_CAPTURE=portal.
# - SIGTERM while the portal has not answered (neither the call, nor its Response): the saver ends
#   within a second (scaled for a sanitizer build), by the signal, withdraws the request (Close), and
#   leaves nothing in its temporary folder.
# - The portal's answer names a file of the user's that is no picture: the placeholder burns with
#   one line saying why, and the file stays as it was.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_portal_faults_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/sway_session.sh" "$1"
fake=$build/tests/fake_portal
require_tools sway grim wtype setpriv dbus-daemon
make_work portal-faults home
# The session's user runs the fake too: a copy beside the saver's where it cannot reach the build.
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$fake"; then
  mkdir -p "$work/bin" && chmod 755 "$work/bin"
  cp "$fake" "$work/bin/"
  fake=$work/bin/fake_portal
fi
width=1280 height=1024
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work/desktop.png"
echo "output * resolution ${width}x${height} bg $work/desktop.png stretch" > "$work/sway.conf"

bus="unix:path=$work/run/bus"
session_env TMPDIR="$work/tmp" HOME="$work/home" DBUS_SESSION_BUS_ADDRESS="$bus"
pids=()
saver_pid=
fake_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${as_user[@]}" "${env_vars[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for_sway
env_vars+=(WAYLAND_DISPLAY="$socket")
user() { "${as_user[@]}" "${env_vars[@]}" "$@"; }
# A session bus that starts nothing: the fake is the only portal there is.
sed -e "s|<listen>.*</listen>|<listen>$bus</listen>|" -e '/<standard_session_servicedirs/d' \
  /usr/share/dbus-1/session.conf > "$work/bus.conf"
chmod 644 "$work/bus.conf"
"${as_user[@]}" "${env_vars[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/run/bus" ] && break; sleep 0.1; done
[ -S "$work/run/bus" ] || { echo "SKIP: the private bus did not start"; tail -3 "$work/bus.log"; exit 77; }
start_seat $width $height $((width - 40)) 20

# start_fake OPTION...: the fake portal on the bus, its lines in $work/fake.out, once it owns the name.
start_fake() {
  "${as_user[@]}" "${env_vars[@]}" "$fake" "$bus" "$@" >"$work/fake.out" 2>&1 &
  fake_pid=$!
  for _ in $(seq 100); do [ -s "$work/fake.out" ] && break; sleep 0.05; done
  [ -s "$work/fake.out" ] || { fail "the fake portal did not start"; return 1; }
}
stop_fake() {
  [ -z "$fake_pid" ] || { kill "$fake_pid" 2>/dev/null; wait "$fake_pid" 2>/dev/null; fake_pid=; }
}
start_saver() {
  "${as_user[@]}" "${env_vars[@]}" VORLGL_WAYLAND_CAPTURE=portal "$saver" >"$work/saver.out" 2>&1 &
  saver_pid=$!
}
# now_ms: a clock in milliseconds
now_ms() { date +%s%3N; }

for unanswered in "--reply-delay=-1" "--response-delay=-1"; do
  echo "== SIGTERM while the portal has not answered ($unanswered): ended within a second"
  start_fake --uri="file://$work/home/none.png" "$unanswered" || continue
  start_saver
  # The saver is waiting once the portal has its request; then a moment more, well inside the 5 s.
  for _ in $(seq $((100 * slow))); do grep -q '^Screenshot ' "$work/fake.out" && break; sleep 0.1; done
  grep -q '^Screenshot ' "$work/fake.out" || fail "the saver did not ask the portal: $(cat "$work/saver.out")"
  sleep 0.5
  kill -0 $saver_pid 2>/dev/null || fail "the saver ended before the signal: $(cat "$work/saver.out")"
  sent=$(now_ms)
  kill -TERM $saver_pid
  ended=
  for _ in $(seq $((200 * slow))); do
    kill -0 $saver_pid 2>/dev/null || { ended=$(now_ms); break; }
    sleep 0.01
  done
  if [ -z "$ended" ]; then
    fail "still running $((2 * slow)) s after SIGTERM"
    kill -9 $saver_pid
  elif [ $((ended - sent)) -gt $((1000 * slow)) ]; then
    fail "ended $((ended - sent)) ms after SIGTERM, more than $((1000 * slow)) ms"
  else
    echo "  ended $((ended - sent)) ms after SIGTERM"
  fi
  wait $saver_pid 2>/dev/null; status=$?; saver_pid=
  [ $status -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
  ! grep -q "Sanitizer" "$work/saver.out" || fail "a sanitizer report: $(grep -m1 Sanitizer "$work/saver.out")"
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  sleep 0.2
  grep -q '^Close /org/freedesktop/portal/desktop/request/' "$work/fake.out" || fail "the request was not withdrawn"
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
  stop_fake
done

echo "== the portal names the user's own file: the placeholder, one line, the file untouched"
echo "Chapter 1: four years of work" > "$work/home/thesis.txt"
[ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home/thesis.txt"
before=$(stat -c '%s %Y %i' "$work/home/thesis.txt")
if start_fake --uri="file://$work/home/thesis.txt"; then
  start_saver
  for _ in $(seq $((150 * slow))); do
    user grim -t ppm - > "$work/now.ppm"
    is dark now 5 5 >/dev/null && ! is dark now $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null && break
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.2
  done
  sleep 0.5
  user grim -t ppm - > "$work/saver.ppm"
  is light saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "the placeholder does not show"
  expected="vorlgl: The desktop portal gave no screenshot (neither a PNG nor a JPEG file): the saver shows its own picture instead of the desktop"
  [ "$(cat "$work/saver.out")" = "$expected" ] || fail "it wrote: $(cat "$work/saver.out")"
  end_saver
  stop_fake
fi
[ "$(cat "$work/home/thesis.txt")" = "Chapter 1: four years of work" ] || fail "the user's file is gone or changed"
[ "$(stat -c '%s %Y %i' "$work/home/thesis.txt" 2>/dev/null)" = "$before" ] || fail "the user's file was touched"

[ $failures -eq 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures -eq 0 ]
