#!/usr/bin/env bash
# The saver under a Wayland compositor that goes to sleep: weston (its X11 backend in a private Xvfb,
# pixman rendering) with an idle time fades out, switches its output off and stops sending frame
# callbacks; pointer motion on the Xvfb (xdotool) wakes it. The test shows that
# - while weston sleeps a plain client (weston-simple-shm, its protocol log read with WAYLAND_DEBUG)
#   gets no frame callback, and the saver draws no frame (Mesa's per-swap HUD dump counts them);
# - within 2 s of the wake the saver draws again, and so does the plain client.
# The star turns a fixed angle per frame, so no frame while asleep means it goes on from where it
# stood. The saver's CPU time over the sleep is printed; bench/pacing_cpu.sh measures it properly.
# As root, weston and the clients run as the user nobody, as in the other Wayland tests.
# Usage: wayland_sleep_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

here=${0%/*}
. "$here/sway_session.sh" "$1"
. "$here/../../scripts/xvfb.sh"
require_tools weston weston-simple-shm Xvfb xdotool setpriv
make_work wayland-sleep hud power

weston_pid=
saver_pid=
shm_pid=
xvfb_pid=
cleanup() {
  for pid in $saver_pid $shm_pid $weston_pid $xvfb_pid; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work/xvfb.log" -screen 0 1280x1024x24 -nolisten tcp || exit 1
# Weston sleeps after 4 s without input; no lock screen on the wake, so the saver shows at once.
printf '[core]\nidle-time=4\n[shell]\nlocking=false\n' > "$work/weston.ini"
chmod 644 "$work/weston.ini"
session_env TMPDIR="$work/tmp" HOME="$work" DISPLAY="$xvfb_display"
"${as_user[@]}" "${env_vars[@]}" weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman \
  --width=640 --height=480 --socket=wayland-sleep >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$work/run/wayland-sleep" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-sleep" ] || { echo "FAIL: weston did not start:"; tail -5 "$work/weston.log"; exit 1; }
user=("${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY=wayland-sleep)
wake() { DISPLAY=$xvfb_display xdotool mousemove $((100 + RANDOM % 400)) 200 mousemove 300 $((100 + RANDOM % 300)); }

# The plain client logs every event it gets.
"${user[@]}" WAYLAND_DEBUG=1 weston-simple-shm >"$work/shm.log" 2>&1 &
shm_pid=$!
callbacks() { grep -c 'wl_callback@[0-9]*\.done' "$work/shm.log"; }
# The saver, with its power from an empty folder (a desktop on mains) and no system bus, so the
# machine's own power does not change its pace.
"${user[@]}" VORLGL_POWER_SUPPLY_DIR="$work/power" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" \
  GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_DUMP_DIR="$work/hud" "$saver" --wayland >"$work/saver.out" 2>&1 &
saver_pid=$!
frames() { [ -f "$work/hud/fps" ] && wc -l <"$work/hud/fps" || echo 0; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$saver_pid/stat"; }

# The first frame may take a minute in a sanitizer build on a busy machine; keep weston awake.
deadline=$((SECONDS + 60 * slow))
while [ "$(frames)" -lt 10 ] && [ $SECONDS -lt $deadline ] && kill -0 $saver_pid 2>/dev/null; do
  wake; sleep 0.5
done
[ "$(frames)" -ge 10 ] || { echo "FAIL: no frames from the saver: $(head -c 300 "$work/saver.out")"; exit 1; }

echo "== weston asleep: no frame callbacks for a plain client, no frames from the saver"
# Asleep once the plain client's callbacks stop for a second.
deadline=$((SECONDS + 30))
last=$(callbacks)
while [ $SECONDS -lt $deadline ]; do
  sleep 1
  now=$(callbacks)
  [ "$now" = "$last" ] && break
  last=$now
done
[ "$(callbacks)" = "$last" ] || fail "weston did not go to sleep (the plain client's callbacks went on)"
sleep 1 # an outstanding callback of the saver's counts as stalled after half a second
asleep_frames=$(frames)
asleep_callbacks=$(callbacks)
asleep_ticks=$(cpu_ticks)
sleep 5
[ "$(callbacks)" = "$asleep_callbacks" ] || fail "the plain client got $(($(callbacks) - asleep_callbacks)) frame callbacks while weston slept"
[ "$(frames)" = "$asleep_frames" ] || fail "the saver drew $(($(frames) - asleep_frames)) frames while weston slept"
ticks=$(($(cpu_ticks) - asleep_ticks))
echo "  saver CPU over 5 s asleep: $((ticks * 10)) ms ($(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t * 100 / hz / 5 }') % of one core)"

echo "== the wake: frames again within 2 s"
wake
woken=$SECONDS
deadline=$((SECONDS + 2))
while [ "$(frames)" -le "$asleep_frames" ] && [ $SECONDS -le $deadline ]; do sleep 0.05; done
[ "$(frames)" -gt "$asleep_frames" ] || fail "no frame from the saver within 2 s of the wake"
sleep 1
[ "$(callbacks)" -gt "$asleep_callbacks" ] || fail "the plain client got no frame callback after the wake"
[ "$(($(frames) - asleep_frames))" -ge 5 ] || fail "only $(($(frames) - asleep_frames)) frames in the second after the wake"
echo "  $(($(frames) - asleep_frames)) frames within $((SECONDS - woken)) s of the wake"

kill -0 $saver_pid 2>/dev/null || fail "the saver ended: $(head -c 300 "$work/saver.out")"
end_saver
# On weston the desktop picture is the saver's own (no screencopy, no portal here): that one line only.
unexpected=$(grep -v 'offers no screen capture' "$work/saver.out" | grep 'vorlgl:')
[ -z "$unexpected" ] || fail "the saver complained: $unexpected"
[ "$failures" -eq 0 ] && echo "PASS" && exit 0
echo "--- weston log"; tail -5 "$work/weston.log"
exit 1
