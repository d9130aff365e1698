#!/usr/bin/env bash
# The saver under weston 10 with its pixman renderer, started twice:
# - on weston's headless backend, as the compositor is started for screenshots: weston's own
#   screenshots (weston-screenshooter, which reads what the renderer composed) show the black frame,
#   the saver's own picture on the quad (weston offers no capture) and the textured ring; the 10-bit
#   buffers the saver drew into before came out black there;
# - on weston's X11 backend in a private Xvfb, as a user sees it: weston's output is an X window
#   (read with XGetImage) showing frame, quad, ring and the fire, and the X server gives weston a
#   keyboard (the headless backend has none), so xdotool types the key that ends the saver: status 0,
#   its private folder gone.
# As root, weston and the saver run as the user nobody.
# Usage: weston_pixman_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

here=${0%/*}
. "$here/../wayland/sway_session.sh" "$1"
. "$here/../../scripts/xvfb.sh"
require_tools weston weston-screenshooter Xvfb xdotool pngtopnm setpriv
make_work weston-pixman shots

weston_pid=
saver_pid=
xvfb_pid=
cleanup() {
  for pid in $saver_pid $weston_pid $xvfb_pid; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

width=1280 height=1024
start_xvfb "$work/xvfb.log" -screen 0 ${width}x${height}x24 -nolisten tcp || exit 1
session_env TMPDIR="$work/tmp" HOME="$work" DISPLAY="$xvfb_display"
user=("${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY=wayland-pixman)

# start_weston BACKEND: weston with the pixman renderer on BACKEND (headless, x11); --debug offers its
# screenshot protocol to every client
start_weston() {
  rm -f "$work/run/wayland-pixman"*
  "${as_user[@]}" "${env_vars[@]}" weston --backend="$1-backend.so" --use-pixman --width=$width --height=$height \
    --socket=wayland-pixman --debug >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do [ -S "$work/run/wayland-pixman" ] && break; sleep 0.1; done
  [ -S "$work/run/wayland-pixman" ] || { echo "FAIL: weston ($1) did not start:"; tail -5 "$work/weston.log"; exit 1; }
}
stop_weston() { kill "$weston_pid"; wait "$weston_pid" 2>/dev/null; weston_pid=; }
start_saver() {
  "${user[@]}" "$saver" --wayland >"$work/saver.out" 2>&1 &
  saver_pid=$!
  started=$SECONDS
}
# weston_shot NAME: weston's own screenshot as NAME.ppm; screen_shot NAME: the X screen as NAME.ppm
weston_shot() {
  local png
  rm -f "$work/shots/"*
  (cd "$work/shots" && "${user[@]}" weston-screenshooter) >"$work/screenshooter.out" 2>&1
  png=$(ls "$work/shots/"*.png 2>/dev/null | head -1)
  [ -n "$png" ] && pngtopnm "$png" >"$work/$1.ppm" 2>/dev/null
}
screen_shot() { DISPLAY=$xvfb_display "$client" x11-shot "$work/$1.ppm"; }
# scene_shows NAME [fire]: NAME.ppm shows the frame, the white picture on the quad and the ring (and
# the fire); prints what is missing
scene_shows() {
  local shown=0 bronze fire
  is dark "$1" 5 5 && is dark "$1" $((width - 6)) 5 || { echo "  (no black frame)"; shown=1; }
  is light "$1" $((width * 16 / 100)) $((height * 16 / 100)) || { echo "  (no picture on the quad)"; shown=1; }
  bronze=$("$client" count "$work/$1.ppm" $((width / 4)) $((height * 15 / 100)) $((width / 2)) $((height * 70 / 100)) bronze)
  [ "$bronze" -gt 30 ] || { echo "  (no textured ring: $bronze bronze pixels)"; shown=1; }
  if [ "${2:-}" = fire ]; then
    fire=$("$client" count "$work/$1.ppm" $((width / 5)) $((height * 88 / 100)) $((width * 3 / 5)) $((height * 12 / 100)) flame)
    [ "$fire" -gt 30 ] || { echo "  (no fire: $fire flame pixels)"; shown=1; }
  fi
  return $shown
}
# The first frame may take a while in a sanitizer build on a busy machine; the fire builds up over a
# few frames.
# until_scene COMMAND...: true once COMMAND is
until_scene() {
  local deadline=$((SECONDS + 20 * slow))
  while [ $SECONDS -lt $deadline ] && kill -0 $saver_pid 2>/dev/null; do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
# No capture on weston: the saver's own picture, and that one line says so.
says_only_no_capture() {
  local unexpected
  unexpected=$(grep -v 'offers no screen capture' "$work/saver.out")
  [ -z "$unexpected" ] || fail "the saver wrote: $unexpected"
}

echo "== headless: weston's screenshots show the scene"
start_weston headless
start_saver
until_scene eval 'weston_shot weston && scene_shows weston >/dev/null' &&
  echo "  shown $((SECONDS - started)) s after the start"
# Weston fades a new window in; while it fades, its screenshots of the 10-bit buffers were not all
# black: the shots that count come after the fade.
sleep 1
for shot in weston1 weston2; do
  if weston_shot $shot; then
    scene_shows $shot || fail "weston's screenshot does not show the scene ($shot)"
  else
    fail "weston-screenshooter took no screenshot: $(tail -3 "$work/screenshooter.out")"
  fi
  sleep 0.5
done
end_saver
says_only_no_capture
stop_weston

echo "== X11 backend: the output shows the scene, a key ends it with status 0, nothing left"
start_weston x11
start_saver
until_scene eval 'screen_shot screen && scene_shows screen fire >/dev/null' &&
  echo "  shown $((SECONDS - started)) s after the start"
scene_shows screen fire || fail "the output does not show the scene"
# The X server's pointer over weston's window gives it the keyboard, which weston hands to the saver.
DISPLAY=$xvfb_display xdotool mousemove $((width / 2)) $((height / 2)) key a
for _ in $(seq $((30 * slow))); do kill -0 $saver_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $saver_pid 2>/dev/null; then
  fail "a key did not end the saver"
else
  wait $saver_pid; status=$?; saver_pid=
  [ "$status" -eq 0 ] || fail "the key ended it with status $status"
fi
end_saver
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in its temporary folder: $left"
says_only_no_capture

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
echo "--- weston log"; tail -5 "$work/weston.log"
exit 1
