#!/usr/bin/env bash
# The saver on the output the user is at, and on a scaled output, under headless sway:
# - two outputs side by side with the focus on the second: the saver covers the second, with that
#   output's desktop on its quad, and the first with its own (wayland_monitors_test.sh has more of
#   every output covered);
# - one output at scale 1 and then at scale 2 (twice the pixels each way): at scale 2 the saver draws
#   at full resolution (buffers of the output's size, with the surface's buffer scale set) and the
#   scene covers the same share of the screen as at scale 1.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_outputs_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/sway_session.sh" "$1"
require_tools sway swaymsg grim setpriv
make_work wayland-outputs

session_env TMPDIR="$work/tmp" HOME="$work"
sway_pid=
saver_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  [ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_sway OUTPUTS CONFIG: a headless sway with OUTPUTS outputs and the configuration CONFIG.
start_sway() {
  printf '%s\n' "$2" > "$work/sway.conf"
  rm -f "$work/run/"wayland-*
  "${as_user[@]}" "${env_vars[@]}" WLR_HEADLESS_OUTPUTS="$1" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  wait_for_sway
  sleep 1
}
stop_sway() {
  kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null; sway_pid=
}
user() { "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$@"; }
sway_ipc() { user SWAYSOCK="$(ls "$work/run"/sway-ipc.* | head -1)" swaymsg "$@" >/dev/null; }
# shot NAME OUTPUT: grim's picture of OUTPUT as $work/NAME.ppm
shot() { user grim -t ppm -o "$2" - > "$work/$1.ppm"; }
size() { head -c 20 "$work/$1.ppm" | tr '\n' ' ' | cut -d' ' -f2,3; }

# run_saver OUTPUT WIDTH HEIGHT [ENV...]: starts the saver and waits until OUTPUT shows its quad (the
# red top left of the desktop picture at 16 % of the width and height, inside a black frame).
run_saver() {
  local output=$1 w=$2 h=$3; shift 3
  # Not through the function `user`: in the background that is a shell waiting for the saver, and a
  # signal sent to $! would reach that shell, not the saver.
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$@" "$saver" >"$work/saver.out" 2>&1 &
  saver_pid=$!
  # The first frame may take seconds on a busy machine; a minute is plenty.
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    shot now "$output"
    is dark now 5 5 >/dev/null && is red now $((w * 16 / 100)) $((h * 16 / 100)) >/dev/null && break
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $saver_pid 2>/dev/null || { fail "the saver ended early: $(head -c 300 "$work/saver.out")"; saver_pid=; return 1; }
  is dark now 5 5 && is red now $((w * 16 / 100)) $((h * 16 / 100)) ||
    { fail "$output showed no saver with its quad within a minute"; return 1; }
  sleep 1
}

# 1280x1024 as the X11 tests: the quad leaves a black frame at the sides (1025 pixels wide at 96 dpi).
width=1280 height=1024
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work"/desktop*.png

echo "== two outputs, the focus on the second: the saver covers the second, and the first with its own desktop"
start_sway 2 "output HEADLESS-1 resolution 640x480 position 0 0 bg #2040c0 solid_color
output HEADLESS-2 resolution ${width}x${height} position 640 0 bg $work/desktop.png stretch"
sway_ipc focus output HEADLESS-2
shot before1 HEADLESS-1
shot before2 HEADLESS-2
if is blue before1 100 80 && is red before2 100 80; then
  if run_saver HEADLESS-2 $width $height; then
    shot saver1 HEADLESS-1
    shot saver2 HEADLESS-2
    is dark saver2 5 5 && is dark saver2 $((width - 6)) 5 || fail "the saver does not cover the focused output"
    # Its quad shows the second output's desktop, not the first's blue.
    is red saver2 $((width * 16 / 100)) $((height * 16 / 100)) && is green saver2 $((width * 84 / 100)) $((height * 16 / 100)) ||
      fail "the quad does not show the focused output's desktop"
    # The first is smaller than the quad: its own blue fills it, the scene's ring in the middle (its
    # saver starts beside this one's and may show a moment later).
    ring=0 deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
      ring=$("$client" count "$work/saver1.ppm" 160 120 320 240 bronze)
      [ "$ring" -gt 30 ] && break
      sleep 0.2
      shot saver1 HEADLESS-1
    done
    is blue saver1 100 80 || fail "the other output does not show its own desktop"
    [ "$ring" -gt 30 ] || fail "no saver on the other output ($ring bronze pixels)"
  fi
  end_saver
else
  skip "the two desktops did not show"
fi
stop_sway

echo "== scale 2: full resolution, the same share of the screen as at scale 1"
# A wide output, so that the quad's black frame shows at the sides without a huge output at scale 2:
# 1120x320 at scale 1, then 2240x640 pixels at scale 2 (the same 1120x320 in surface units).
lw=1120 lh=320
"$client" quadrants "$work/wide1.png" $lw $lh && "$client" quadrants "$work/wide2.png" $((lw * 2)) $((lh * 2)) ||
  { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work"/wide*.png
start_sway 1 "output HEADLESS-1 resolution ${lw}x${lh} scale 1 bg $work/wide1.png stretch"
# quad_edges SHOT W H: where the quad begins from the left and where it ends at the right, along the
# row through the red and green quadrants (in pixels of the shot).
quad_edges() {
  local left right
  left=$("$client" first "$work/$1.ppm" 0 $(($3 * 16 / 100)) 1 0 red)
  right=$("$client" first "$work/$1.ppm" $(($2 - 1)) $(($3 * 16 / 100)) -1 0 green)
  echo "${left%% *} ${right%% *}"
}
left1=none right1=none
if run_saver HEADLESS-1 $lw $lh; then
  shot scale1 HEADLESS-1
  read -r left1 right1 < <(quad_edges scale1 $lw $lh)
fi
end_saver
stop_sway
start_sway 1 "output HEADLESS-1 resolution $((lw * 2))x$((lh * 2)) scale 2 bg $work/wide2.png stretch"
if run_saver HEADLESS-1 $((lw * 2)) $((lh * 2)) WAYLAND_DEBUG=1; then
  shot scale2 HEADLESS-1
  [ "$(size scale2)" = "$((lw * 2)) $((lh * 2))" ] || fail "grim's picture of the scaled output is $(size scale2)"
  is dark scale2 5 5 && is dark scale2 $((lw * 2 - 6)) 5 || fail "no black frame beside the quad at scale 2"
  read -r left2 right2 < <(quad_edges scale2 $((lw * 2)) $((lh * 2)))
  echo "  quad at scale 1: $left1 to $right1 of $lw; at scale 2: $left2 to $right2 of $((lw * 2))"
  # The same share: each edge at twice the place, give or take 4 pixels of the larger picture.
  for pair in "$left1 $left2" "$right1 $right2"; do
    read -r a b <<<"$pair"
    if [ "$a" = none ] || [ "$b" = none ] || [ $((b - 2 * a)) -gt 4 ] || [ $((2 * a - b)) -gt 4 ]; then
      fail "the scene does not cover the same share at scale 2 ($a at scale 1, $b at scale 2)"
    fi
  done
  # Full resolution: the surfaces say scale 2, and the buffers drawn into have the output's pixels
  # (the window's black background and the viewer's frames), none the size in surface units.
  grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$work/saver.out" || fail "no surface of the saver has buffer scale 2"
  full=$(grep -Ec "create_buffer\(new id wl_buffer@[0-9]+, [0-9]+, $((lw * 2)), $((lh * 2)), " "$work/saver.out")
  [ "$full" -ge 2 ] || fail "the saver drew into $full buffers of the output's $((lw * 2))x$((lh * 2)) pixels"
  ! grep -Eq "create_buffer\(new id wl_buffer@[0-9]+, [0-9]+, $lw, $lh, " "$work/saver.out" ||
    fail "the saver made buffers of the output's size in surface units ($lw x $lh)"
fi
end_saver
stop_sway

[ $failures -eq 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures -eq 0 ]
