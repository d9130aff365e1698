#!/usr/bin/env bash
# The saver on Wayland, as a user starts it there: headless sway (wlroots) with a desktop picture of
# four coloured quadrants, grim for screenshots, wtype and a virtual pointer for input. Checks that
# the saver covers the output with the picture upright on the quad, ring and fire drawn, the pointer
# hidden; that motion and modifier keys leave it running while a character key and a click end it
# with status 0 and SIGTERM ends it by the signal; and that its private folder is gone each time.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_saver_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/sway_session.sh" "$1"
require_tools sway grim wtype setpriv
make_work wayland-test
# The size of the X11 tests' screen: the scene's objects keep their size in pixels, so only on a
# screen this large does the black frame show around the desktop quad, with the fire below it.
width=1280 height=1024
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work/desktop.png"
cat > "$work/sway.conf" <<EOF
output * resolution ${width}x${height} bg $work/desktop.png stretch
EOF

session_env TMPDIR="$work/tmp" HOME="$work"
pids=()
saver_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${as_user[@]}" "${env_vars[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=($sway_pid)
wait_for_sway
user() { "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$@"; }
sleep 1

shot() { user grim -t ppm - > "$work/$1.ppm"; }

start_seat $width $height $((width - 40)) 20
sleep 1

shot desktop
is red desktop $((width / 6)) $((height / 6)) && is green desktop $((width * 5 / 6)) $((height / 6)) || skip "the desktop picture did not show"
# The pointer rests over the green quadrant, and sway draws it there.
cursor_shows=$("$client" count "$work/desktop.ppm" $((width - 40)) 20 24 24 nongreen)

# stop_saver: a saver that failed its start goes, so that the next one runs alone.
stop_saver() {
  [ -n "$saver_pid" ] || return 0
  kill -9 $saver_pid 2>/dev/null; wait $saver_pid 2>/dev/null; saver_pid=
}
start_saver() {
  # Not through the function `user`: in the background that is a shell waiting for the saver, and a
  # signal sent to $! would reach that shell, not the saver.
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$saver" "$@" >"$work/saver.out" 2>&1 &
  saver_pid=$!
  local deadline=$((SECONDS + 30 * slow))
  while [ $SECONDS -lt $deadline ]; do
    shot now
    is dark now 5 5 >/dev/null && break
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $saver_pid 2>/dev/null || { fail "the saver ended early: $(cat "$work/saver.out")"; return 1; }
  is dark now 5 5 || { fail "the saver did not cover the output within $((30 * slow)) seconds"; stop_saver; return 1; }
  # The first frame (the capture handed over, textures made) may take seconds on a busy machine:
  # wait for the quad, then give the fire time to build up.
  deadline=$((SECONDS + 60 * slow))
  while [ $SECONDS -lt $deadline ]; do
    shot now
    is red now $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null && break
    sleep 0.1
  done
  # The fire builds up over a few frames, slowly at this size on a loaded machine: up to a minute.
  local deadline=$((SECONDS + 60 * slow))
  while [ $SECONDS -lt $deadline ]; do
    [ "$("$client" count "$work/now.ppm" $((width / 5)) $((height * 88 / 100)) $((width * 3 / 5)) $((height * 12 / 100)) flame)" -gt 30 ] && break
    sleep 0.5
    shot now
  done
  sleep 1
}
# ends_within MS: the saver ends within MS milliseconds (more in a sanitizer build, whose exit
# includes the leak check); its status is left in $status
ends_within() {
  for _ in $(seq $(($1 * slow / 100))); do
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $saver_pid 2>/dev/null; then
    stop_saver; status=killed; return 1
  fi
  wait $saver_pid; status=$?
  saver_pid=
}
private_folder_gone() {
  local left; left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
}

echo "== the saver covers the output, the desktop upright on its quad, a key ends it"
if start_saver; then
  shot saver
  is dark saver 5 5 && is dark saver $((width - 6)) 5 || fail "the frame around the quad is not black"
  is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no red top left on the quad"
  is green saver $((width * 84 / 100)) $((height * 16 / 100)) || fail "no green top right on the quad"
  bronze=$("$client" count "$work/saver.ppm" $((width / 4)) $((height * 15 / 100)) $((width / 2)) $((height * 35 / 100)) bronze)
  [ "$bronze" -gt 30 ] || fail "no textured ring or bar ($bronze bronze pixels)"
  fire=$("$client" count "$work/saver.ppm" $((width / 5)) $((height * 88 / 100)) $((width * 3 / 5)) $((height * 12 / 100)) flame)
  [ "$fire" -gt 30 ] || fail "no fire ($fire flame pixels)"
  # The pointer has not moved since the saver appeared under it: hidden all the same (it rests on
  # the black frame above the quad).
  if [ "$cursor_shows" -gt 10 ]; then
    light=$("$client" count "$work/saver.ppm" $((width - 40)) 20 24 24 light)
    [ "$light" -eq 0 ] || fail "the resting pointer shows over the saver ($light light pixels)"
  fi
  # The ring turns and the fire flickers: a second later the picture differs. A compositor that does
  # not repaint the viewer on its own frames shows one frame for ever (or black, if that came before
  # the first frame).
  sleep 1
  shot later
  "$client" same "$work/saver.ppm" "$work/later.ppm" 0 0 $width $height
  [ $? -eq 1 ] || fail "the picture does not move"

  # Motion and keys without a character leave it running; the pointer over it is hidden.
  user "$client" pointer $width $height move $((width / 3)) $((height / 3)) sleep 200 move $((width / 2)) $((height / 2)) sleep 200 move 30 4 sleep 300
  shot pointer
  if [ "$cursor_shows" -gt 10 ]; then
    # It rests on the black frame above the quad now, where nothing else is drawn.
    light=$("$client" count "$work/pointer.ppm" 30 4 20 16 light)
    [ "$light" -eq 0 ] || fail "the pointer shows over the saver ($light light pixels under it)"
  else
    echo "  (sway draws no pointer here: its hiding is not checked)"
  fi
  user wtype -k Shift_L -k Left -k F1 -k Control_L
  sleep 0.7
  kill -0 $saver_pid 2>/dev/null || fail "the saver ended on motion or a key without a character"
  user wtype a
  if ends_within 3000; then
    [ "$status" -eq 0 ] || fail "a character key ended it with status $status"
    [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  else
    fail "a character key did not end the saver"
  fi
fi
private_folder_gone

echo "== a click ends it"
if start_saver; then
  user "$client" pointer $width $height move 100 100 press release
  if ends_within 3000; then
    [ "$status" -eq 0 ] || fail "a click ended it with status $status"
  else
    fail "a click did not end the saver"
  fi
fi
private_folder_gone

echo "== SIGTERM ends it by the signal"
if start_saver; then
  kill -TERM $saver_pid
  if ends_within 3000; then
    [ "$status" -eq $((128 + 15)) ] || fail "SIGTERM ended it with status $status"
    [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  else
    fail "SIGTERM did not end the saver"
  fi
fi
private_folder_gone

echo "== losing the compositor ends it with status 1 and one line"
if start_saver; then
  kill -9 $sway_pid
  if ends_within 10000; then
    [ "$status" -eq 1 ] || fail "losing its compositor ended it with status $status"
    [ "$(cat "$work/saver.out")" = "vorlgl: The connection to the Wayland compositor was lost" ] ||
      fail "losing its compositor it wrote: $(cat "$work/saver.out")"
  else
    fail "the saver did not end when its compositor went"
  fi
fi
private_folder_gone

echo "== without screencopy: one line says why, the placeholder burns instead (weston, xdg-shell)"
if command -v weston >/dev/null; then
  mkdir -p "$work/run-weston"
  [ ${#as_user[@]} -eq 0 ] || chown nobody "$work/run-weston"
  chmod 700 "$work/run-weston"
  weston_env=("${env_vars[@]}" XDG_RUNTIME_DIR="$work/run-weston")
  "${as_user[@]}" "${weston_env[@]}" weston --backend=headless-backend.so --width=$width --height=$height \
    --socket=wayland-weston --shell=kiosk-shell.so >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$work/run-weston/wayland-weston" ] && break; sleep 0.1; done
  "${as_user[@]}" "${weston_env[@]}" WAYLAND_DISPLAY=wayland-weston "$saver" >"$work/saver.out" 2>&1 &
  saver_pid=$!
  # The line comes before the first frame; then give the saver time to draw on.
  deadline=$((SECONDS + 10 * slow))
  while [ $SECONDS -lt $deadline ] && [ ! -s "$work/saver.out" ] && kill -0 $saver_pid 2>/dev/null; do sleep 0.1; done
  sleep 2
  if kill -0 $saver_pid 2>/dev/null; then
    expected="vorlgl: The Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1) and the desktop portal gave no screenshot (no D-Bus session bus): the saver shows its own picture instead of the desktop"
    [ "$(cat "$work/saver.out")" = "$expected" ] || fail "without screencopy it wrote: $(cat "$work/saver.out")"
    kill -TERM $saver_pid
    if ends_within 3000; then
      [ "$status" -eq $((128 + 15)) ] || fail "SIGTERM ended it under weston with status $status"
    else
      fail "SIGTERM did not end the saver under weston"
    fi
  else
    wait $saver_pid; status=$?; saver_pid=
    fail "the saver ended under weston with status $status: $(cat "$work/saver.out")"
  fi
  stop_saver
  private_folder_gone
else
  echo "  (weston is not installed: not checked)"
fi

[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; tail -3 "$work/sway.log"; }
[ $failures -eq 0 ]
