#!/usr/bin/env bash
# Every output covered, under headless sway, as a user starts the saver there:
# - two outputs of different sizes and scales, each with its own desktop (a picture of four coloured
#   quadrants on the first, plain green on the second, at scale 2): both black around their own
#   desktop's quad, the pointer hidden; one key ends both with status 0, and no process and no
#   private folder is left;
# - an output added while it runs (swaymsg create_output) is covered, and the times it took are
#   printed;
# - an output taken away while it runs loses its saver and the others go on; the one the first saver
#   covers too (that saver goes on unseen, watching the others, and a click on another output ends
#   it). sway 1.7 cannot take a headless output away (disabling one fails), so a second sway runs
#   nested in the first, with its outputs as windows of the first, and closing such a window takes
#   its output away;
# - without a layer shell (weston, nested in sway): each output a full-screen xdg_toplevel of its
#   own; SIGTERM ends them all.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_monitors_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/sway_session.sh" "$1"
require_tools sway swaymsg grim wtype setpriv
make_work wayland-monitors

session_env TMPDIR="$work/tmp" HOME="$work"
pids=()
saver_pid=
sways=0
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_sway OUTPUTS CONFIG [ENV...]: a sway with OUTPUTS outputs and the configuration CONFIG
# (headless unless ENV says otherwise); $socket, its display, and $ipc, its control socket. A nested
# one is told its parent's display in ENV.
start_sway() {
  local outputs=$1 config=$2 before
  shift 2
  sways=$((sways + 1))
  printf '%s\n' "$config" 'xwayland disable' 'default_border none' > "$work/sway$sways.conf"
  before=$(ls "$work/run")
  "${as_user[@]}" "${env_vars[@]}" WLR_HEADLESS_OUTPUTS="$outputs" WLR_WL_OUTPUTS="$outputs" "$@" \
    sway -c "$work/sway$sways.conf" >"$work/sway$sways.log" 2>&1 &
  pids+=($!)
  socket= ipc=
  for _ in $(seq 100); do
    socket=$(ls "$work/run" | grep -E '^wayland-[0-9]+$' | grep -vxF "$before" | head -1)
    ipc=$(ls "$work/run" | grep -E '^sway-ipc' | grep -vxF "$before" | head -1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] && [ -n "$ipc" ] || { tail -5 "$work/sway$sways.log"; skip "sway did not start"; }
  ipc=$work/run/$ipc
  sleep 1
}
user() { "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$@"; }
sway_ipc() { user SWAYSOCK="$ipc" swaymsg "$@" >/dev/null; }
# shot NAME OUTPUT: grim's picture of OUTPUT as $work/NAME.ppm
shot() { user grim -t ppm -o "$2" - > "$work/$1.ppm"; }
# savers: the saver processes running now (the one started and those it started), one a line
savers() {
  local pid
  for pid in $(pgrep -u "$session_user"); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$saver" ] || echo "$pid"
  done
}
# child_on OUTPUT: the saver process that covers OUTPUT alone
child_on() {
  local pid
  for pid in $(savers); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -Eq -- "-?-monitor $1( |$)" && echo "$pid"
  done
}
# framed SHOT COLOUR X Y: the shot is black at its top left (around the quad) and COLOUR at X,Y
framed() { is dark "$1" 5 5 >/dev/null && is "$2" "$1" "$3" "$4" >/dev/null; }
# wait_covered OUTPUT COLOUR X Y SECONDS: OUTPUT shows a saver (framed) with COLOUR at X,Y within
# SECONDS (scaled by $slow); the last shot is $work/OUTPUT.ppm
wait_covered() {
  local deadline=$((SECONDS + $5 * slow))
  while [ $SECONDS -lt $deadline ]; do
    shot "$1" "$1"
    framed "$1" "$2" "$3" "$4" && return 0
    kill -0 $saver_pid 2>/dev/null || { wait $saver_pid; echo "  the saver ended with status $?"; saver_pid=; return 1; }
    sleep 0.1
  done
  return 1
}
start_saver() {
  # Not through the function `user`: in the background that is a shell waiting for the saver, and a
  # signal sent to $! would reach that shell, not the saver.
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$saver" >"$work/saver.out" 2>&1 &
  saver_pid=$!
}
# stop_saver: a saver still running after a failure ends (SIGTERM reaches the ones it started), so
# that the next case runs alone.
stop_saver() {
  [ -n "$saver_pid" ] || return 0
  kill -TERM $saver_pid 2>/dev/null
  for _ in $(seq $((50 * slow))); do kill -0 $saver_pid 2>/dev/null || break; sleep 0.1; done
  kill -9 $saver_pid 2>/dev/null; wait $saver_pid 2>/dev/null; saver_pid=
}
# ends_with_all: the saver ends, and every process it started with it; its status is left in $status
ends_with_all() {
  for _ in $(seq $((30 * slow))); do
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $saver_pid 2>/dev/null; then
    kill -9 $saver_pid; wait $saver_pid 2>/dev/null; saver_pid=; status=killed; return 1
  fi
  wait $saver_pid; status=$?; saver_pid=
  local left; left=$(savers)
  [ -z "$left" ] || { fail "saver processes outlived it: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)")"; kill -9 $left; }
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
  ! grep -q "Sanitizer" "$work/saver.out" || fail "a sanitizer report: $(grep -m1 Sanitizer "$work/saver.out")"
}

# The first output as the X11 tests' screen, where the quad shows inside a black frame; the second
# wide, so that the frame shows beside the quad at scale 2 too (2240x640 pixels, 1120x320 in the
# layout); the third, added later, as the first with a plain red desktop.
width=1280 height=1024 wide=2240 low=640
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work/desktop.png"

echo "== two outputs, sizes and scales apart: each covered with its own desktop, a key ends both"
start_sway 2 "output HEADLESS-1 resolution ${width}x${height} position 0 0 scale 1 bg $work/desktop.png stretch
output HEADLESS-2 resolution ${wide}x${low} position $width 0 scale 2 bg #20c040 solid_color
output HEADLESS-3 resolution ${width}x${height} position $((width + wide / 2)) 0 bg #c02020 solid_color"
sway_ipc focus output HEADLESS-1
# The pointer's extents are the layout's, the pointer on the first output's black frame.
start_seat $((width + wide / 2)) $height $((width - 40)) 20
sway_ipc focus output HEADLESS-1
sleep 0.5
shot before1 HEADLESS-1
shot before2 HEADLESS-2
is red before1 $((width / 6)) $((height / 6)) && is green before2 $((wide / 2)) $((low / 2)) || skip "the desktops did not show"
user "$client" pointer $((width + wide / 2)) $height move $((width + 20)) 4 sleep 300
shot cursor2 HEADLESS-2
cursor_shows=$("$client" count "$work/cursor2.ppm" 40 8 48 48 nongreen)
[ "$cursor_shows" -gt 10 ] || echo "  (sway draws no pointer into the second output's screenshot: its hiding is not seen there)"
user "$client" pointer $((width + wide / 2)) $height move $((width - 40)) 20 sleep 100
start_saver
# The first frame may take seconds on a busy machine (each process compiles its shaders).
if wait_covered HEADLESS-1 red $((width * 16 / 100)) $((height * 16 / 100)) 60 &&
   wait_covered HEADLESS-2 green $((wide / 2)) $((low * 16 / 100)) 60; then
  is green HEADLESS-1 $((width * 84 / 100)) $((height * 16 / 100)) || fail "the first output's quad is not its own desktop"
  is dark HEADLESS-2 $((wide - 6)) 5 || fail "no black frame beside the second output's quad"
  # Its quad shows its own plain green at both sides, not the first output's red and green.
  is green HEADLESS-2 $((wide / 10)) $((low * 16 / 100)) && is green HEADLESS-2 $((wide * 9 / 10)) $((low * 16 / 100)) ||
    fail "the second output's quad does not show its own desktop"
  # The pointer rests over the first output's black frame: hidden there; moved onto the second
  # output's frame (where sway draws it over the plain desktop), hidden there too.
  light=$("$client" count "$work/HEADLESS-1.ppm" $((width - 40)) 20 24 24 light)
  [ "$light" -eq 0 ] || fail "the pointer shows over the first output's saver ($light light pixels)"
  user "$client" pointer $((width + wide / 2)) $height move $((width + 20)) 4 sleep 300
  shot pointer2 HEADLESS-2
  light=$("$client" count "$work/pointer2.ppm" 40 8 48 48 light)
  [ "$light" -eq 0 ] || fail "the pointer shows over the second output's saver ($light light pixels)"
  [ "$(savers | wc -l)" -eq 2 ] || fail "$(savers | wc -l) saver processes for two outputs"
  [ -n "$(child_on HEADLESS-2)" ] || fail "no process covers HEADLESS-2 alone"

  echo "== an output added while it runs is covered"
  added=$(date +%s%N)
  sway_ipc create_output
  for _ in $(seq $((100 * slow))); do [ -z "$(child_on HEADLESS-3)" ] || break; sleep 0.02; done
  [ -n "$(child_on HEADLESS-3)" ] || fail "no saver started for the added output HEADLESS-3"
  echo "  its saver started $((($(date +%s%N) - added) / 1000000)) ms after it was added"
  if wait_covered HEADLESS-3 red $((width * 16 / 100)) $((height * 16 / 100)) 30; then
    echo "  HEADLESS-3 covered $((($(date +%s%N) - added) / 1000000)) ms after it was added"
  else
    fail "the added output HEADLESS-3 was not covered within $((30 * slow)) seconds"
  fi
  user wtype a
  if ends_with_all; then
    [ "$status" -eq 0 ] || fail "a key ended it with status $status"
  else
    fail "a key did not end it within $((3 * slow)) seconds"
  fi
  shot after1 HEADLESS-1
  shot after2 HEADLESS-2
  # (Below the top, where the pointer now rests.)
  "$client" same "$work/before1.ppm" "$work/after1.ppm" 0 100 $width $((height - 100)) &&
    "$client" same "$work/before2.ppm" "$work/after2.ppm" 0 100 $wide $((low - 100)) || fail "a saver still shows after the key"
else
  fail "the two outputs were not both covered within $((60 * slow)) seconds: $(head -c 300 "$work/saver.out")"
fi
stop_saver

echo "== an output taken away loses its saver, the others go on"
# The nested sway's outputs are windows of the first sway, each alone on an output of the first
# (1280x1024), so that none changes its size when another goes (the first saver ends and starts anew
# the saver of an output whose size changes).
outer_ipc=$ipc
outer_of() { case $1 in WL-1) echo HEADLESS-1 ;; *) echo HEADLESS-3 ;; esac; }
for output in WL-1 WL-2; do
  sway_ipc "for_window [title=\"wlroots - $output\"] move to output $(outer_of $output)"
done
# Placed, so that none moves in the nested layout when another goes.
start_sway 2 "output WL-1 position 0 0 bg #2040c0 solid_color
output WL-2 position $width 0 bg #20c040 solid_color
output WL-3 position $((2 * width)) 0 bg #c02020 solid_color" WAYLAND_DISPLAY="$socket" WLR_BACKENDS=wayland
nested_pid=${pids[-1]}
start_seat 600 600 300 300
sway_ipc focus output WL-1
start_saver
x=$((width * 16 / 100)) y=$((height / 4))
if wait_covered WL-1 blue $x $y 60 && wait_covered WL-2 green $x $y 60; then
  gone=WL-2 stays=WL-1
  [ -n "$(child_on WL-2)" ] || gone=WL-1 stays=WL-2
  child=$(child_on $gone)
  if [ -z "$child" ]; then
    fail "no process covers WL-1 or WL-2 alone"
  else
    removed=$(date +%s%N)
    user SWAYSOCK="$outer_ipc" swaymsg "[title=\"wlroots - $gone\"] kill" >/dev/null
    for _ in $(seq $((50 * slow))); do kill -0 $child 2>/dev/null || break; sleep 0.05; done
    if kill -0 $child 2>/dev/null; then
      fail "the saver of the output taken away still runs"
    else
      echo "  the saver of $gone ended $((($(date +%s%N) - removed) / 1000000)) ms after its output went"
    fi
    sleep 1
    kill -0 $saver_pid 2>/dev/null || fail "taking an output away ended the saver: $(head -c 300 "$work/saver.out")"
    shot stays "$stays"
    framed stays "$([ $stays = WL-1 ] && echo blue || echo green)" $x $y || fail "the output left is no longer covered"

    echo "== the output of the saver started first taken away: it goes on unseen, and the others"
    user SWAYSOCK="$outer_ipc" swaymsg "for_window [title=\"wlroots - WL-3\"] move to output $(outer_of $gone)" >/dev/null
    added=$(date +%s%N)
    sway_ipc create_output
    if wait_covered WL-3 red $x $y 30; then
      echo "  WL-3 covered $((($(date +%s%N) - added) / 1000000)) ms after it was added"
    else
      fail "the nested sway's added output WL-3 was not covered"
    fi
    user SWAYSOCK="$outer_ipc" swaymsg "[title=\"wlroots - $stays\"] kill" >/dev/null
    sleep 1
    kill -0 $saver_pid 2>/dev/null || fail "taking its own output away ended the saver: $(head -c 300 "$work/saver.out")"
    shot WL-3 WL-3
    framed WL-3 red $x $y || fail "the output left, WL-3, is no longer covered"
    # A click on the one output left (all the layout there is now) ends the saver started first too.
    user "$client" pointer $width $height move 100 100 press release
    if ends_with_all; then
      [ "$status" -eq 0 ] || fail "a click ended it with status $status"
    else
      fail "a click did not end it after its own output went"
    fi
  fi
else
  fail "the nested sway's two outputs were not both covered: $(head -c 300 "$work/saver.out")"
fi
stop_saver
kill $nested_pid 2>/dev/null; wait $nested_pid 2>/dev/null

echo "== no layer shell (weston, xdg-shell): each output a full-screen window of its own; SIGTERM ends all"
# Weston nested in a sway of its own (weston's Wayland backend fails on the keymap of a seat that
# wtype types on), its two outputs windows of 800x600 there, one on each 1280x1024 output (floated
# in the middle). Weston offers no screencopy: the saver's placeholder burns.
if command -v weston >/dev/null; then
  start_sway 2 "output HEADLESS-1 resolution ${width}x${height} position 0 0
output HEADLESS-2 resolution ${width}x${height} position $width 0
for_window [title=\"Weston Compositor - wayland0\"] move to output HEADLESS-1
for_window [title=\"Weston Compositor - wayland1\"] move to output HEADLESS-2"
  user weston --backend=wayland-backend.so --output-count=2 --width=800 --height=600 --socket=wayland-weston \
    >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$work/run/wayland-weston" ] && break; sleep 0.1; done
  sleep 1
  # ring_on OUTPUT: the ring shows in the middle of OUTPUT of the first sway (inside weston's window)
  ring_on() {
    shot "$1" "$1"
    [ "$("$client" count "$work/$1.ppm" $((width / 4)) $((height / 4)) $((width / 2)) $((height / 2)) bronze)" -gt 30 ]
  }
  ring_on HEADLESS-1 && fail "the ring shows on weston's output before the saver started"
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY=wayland-weston "$saver" >"$work/saver.out" 2>&1 &
  saver_pid=$!
  deadline=$((SECONDS + 60 * slow))
  while [ $SECONDS -lt $deadline ] && kill -0 $saver_pid 2>/dev/null; do
    ring_on HEADLESS-1 && ring_on HEADLESS-2 && break
    sleep 0.2
  done
  if ring_on HEADLESS-1 && ring_on HEADLESS-2; then
    [ -n "$(child_on wayland0)$(child_on wayland1)" ] || fail "no process covers one of weston's outputs alone"
    kill -TERM $saver_pid
    if ends_with_all; then
      [ "$status" -eq $((128 + 15)) ] || fail "SIGTERM ended it with status $status"
    else
      fail "SIGTERM did not end it within $((3 * slow)) seconds"
    fi
  else
    fail "weston's two outputs were not both covered: $(head -c 300 "$work/saver.out")"
  fi
  stop_saver
elif [ -n "${CI:-}" ]; then
  fail "weston is not installed (scripts/deps.sh installs it; in CI this case must run)"
else
  echo "  (weston is not installed: not checked)"
fi

[ $failures -eq 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures -eq 0 ]
