#!/usr/bin/env bash
# The saver sends the same OpenGL calls on Wayland as on X11: the real program runs twice on a 640x480
# screen showing the same desktop picture, once on a private Xvfb (GLX) and once under headless sway
# (EGL), each traced by apitrace (which follows the saver's run-time loading of libGL and libEGL), and
# the calls of its first frames (a frame ends at a buffer swap) are compared one by one: names,
# arguments, the values the driver returned, and a digest of every array handed over (the captured
# desktop and the other uploaded pictures, the fire's indices).
# Left out of the comparison, and only these:
#  - the window-system calls (glX*, egl*): they are each platform's own;
#  - the glViewport/glScissor pair that apitrace itself adds at the first make-current (marked
#    "// fake" in its dump): the tracer reports the drawable's size there, the saver made no such call;
#  - a glViewport directly replaced by another: while X11 settles the window's size it reports the
#    sizes twice, so the viewer sets five viewports in a row where it sets two under sway; only the
#    last of a row has any effect;
#  - the value GL_RED_BITS returns: sway offers 10-bit formats and the pixel-format choice takes the
#    deepest colour on either platform (so would GLX on a 30-bit X screen), while Xvfb's screen has
#    24 bits; the saver asks only whether it is under 8, and what it then sends is compared;
#  - what follows the clock: the saver animates by elapsed time, and how long its start takes before
#    the first frame varies from run to run on either platform. In these frames that is the contents
#    of the fire's particle arrays, whether the fire has a particle to draw yet, and the angle of the
#    one spinning object; wayland_stream_compare.py accepts exactly these (a matrix only as a proper
#    rotation with the same translation on both sides, the particle drawing only whole).
# Usage: wayland_stream_test.sh BUILD_DIR [FRAMES]     (exit 77: skipped, with the reason)
# On a difference the two streams are kept as BUILD_DIR/tests/wayland_stream.{x11,wayland}.txt.
set -uo pipefail

frames=${2:-3}
. "${0%/*}/sway_session.sh" "$1"
. "${0%/*}/../../scripts/xvfb.sh"
require_tools sway Xvfb apitrace setpriv md5sum python3
for wrapper in glxtrace.so egltrace.so; do
  ls /usr/lib/*/apitrace/wrappers/$wrapper >/dev/null 2>&1 ||
    skip "apitrace's $wrapper is not installed (apitrace-tracers; scripts/deps.sh installs it)"
done

make_work stream-test wayland/tmp
mkdir -p "$work/x11/tmp"
chmod 700 "$work/x11/tmp" "$work/wayland/tmp"
width=640 height=480

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_saver SIDE COMMAND...: starts the traced saver of one side in the background
declare -A saver_pids
start_saver() {
  local side=$1; shift
  "$@" >"$work/$side/saver.out" 2>&1 &
  saver_pids[$side]=$!
  pids+=($!)
}
# swaps SIDE: the buffer swaps in the side's trace so far (apitrace writes it out at each swap)
swaps() {
  apitrace dump --grep=SwapBuffers "$work/$1/saver.trace" 2>/dev/null | grep -c SwapBuffers
}
# last_call SIDE: the number of the call that ends frame FRAMES-1 (its swap)
last_call() {
  apitrace dump --grep=SwapBuffers "$work/$1/saver.trace" 2>/dev/null | grep SwapBuffers |
    sed -n "${frames}s/^\([0-9]*\) .*/\1/p"
}

echo "== the saver traced on a private Xvfb (X11) and under headless sway (Wayland)"
start_xvfb "$work/xvfb.log" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset +extension GLX ||
  { echo "FAIL: Xvfb did not start"; exit 1; }
pids+=($xvfb_pid)
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work/desktop.png"
echo "output * resolution ${width}x${height} bg $work/desktop.png stretch" >"$work/sway.conf"
session_env TMPDIR="$work/wayland/tmp" HOME="$work/wayland"
"${as_user[@]}" "${env_vars[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for_sway
# The X root window gets the picture sway shows, pixel for pixel.
DISPLAY="$xvfb_display" "$client" x11-quadrants $width $height || { echo "FAIL: cannot paint the X desktop"; exit 1; }
sleep 1
start_saver x11 env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" TMPDIR="$work/x11/tmp" HOME="$work/x11" \
  apitrace trace --api gl -o "$work/x11/saver.trace" "$saver" -x11
start_saver wayland "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" \
  apitrace trace --api egl -o "$work/wayland/saver.trace" "$saver" -wayland
# Each runs until its trace holds FRAMES+1 swaps (the last frame compared is then complete), at most
# 40 s, and is then killed at once, leaving the processor to the other: how the saver ends is other
# tests' business.
declare -A traced=([x11]=0 [wayland]=0)
deadline=$((SECONDS + 40))
while [ $SECONDS -lt $deadline ]; do
  sleep 1
  for side in x11 wayland; do
    [ "${traced[$side]}" -gt "$frames" ] && continue
    traced[$side]=$(swaps $side)
    if [ "${traced[$side]}" -gt "$frames" ]; then
      kill -9 "${saver_pids[$side]}" 2>/dev/null
      { wait "${saver_pids[$side]}"; } 2>/dev/null
    fi
  done
  [ "${traced[x11]}" -gt "$frames" ] && [ "${traced[wayland]}" -gt "$frames" ] && break
done
for side in x11 wayland; do
  kill -9 "${saver_pids[$side]}" 2>/dev/null
  { wait "${saver_pids[$side]}"; } 2>/dev/null
  n=${traced[$side]}
  if [ "$n" -le "$frames" ]; then
    echo "FAIL: the saver on $side swapped $n times within 40 s, not $((frames + 1)):"
    grep -v "^apitrace: " "$work/$side/saver.out" | head -5
    exit 1
  fi
done

# canon SIDE: the side's first FRAMES frames, one call a line, each blob replaced by its digest
canon() {
  local dir=$work/$1
  (cd "$dir" && apitrace dump --blobs --multiline=no --calls="0-$(last_call "$1")" saver.trace >dump.txt 2>dump.err &&
    md5sum blob_call*.bin >blobs.txt) || { echo "FAIL: apitrace cannot read the $1 trace"; exit 1; }
  awk -v frames="$frames" '
    FNR == NR { no = $2; gsub(/[^0-9]/, "", no); digest[no] = substr($1, 1, 16); next }
    /^[0-9]+ / {
      no = $1; text = substr($0, length(no) + 2)
      if (text ~ /^(glX|egl)/) {
        if (text ~ /SwapBuffers/) {
          if (viewport != "") print viewport
          print "# end of frame " frame; viewport = ""
          if (++frame == frames) exit
        }
        next
      }
      if (text ~ /^gl(Viewport|Scissor)\(.*\/\/ fake$/) next
      gsub(/blob\("blob_call[0-9]+\.bin"\)/, "blob(md5 " digest[no] ")", text)
      # The particle arrays: apitrace copies them at the draw ("// fake"); the clock shapes them.
      if (text ~ /^gl(Color|Vertex)Pointer\(.*\/\/ fake$/) sub(/blob\(md5 [0-9a-f]*\)/, "blob(particles)", text)
      if (text ~ /^glGetIntegerv\(pname = GL_RED_BITS,/) sub(/params = &[0-9]+/, "params = \\&(the display'"'"'s depth)", text)
      if (text ~ /^glViewport\(/) { viewport = text; next }
      if (viewport != "") print viewport
      viewport = ""
      print text
    }
  ' "$dir/blobs.txt" "$dir/dump.txt" >"$dir/frames.txt"
}
canon x11 &
x11_canon=$!
canon wayland || exit 1
wait $x11_canon || exit 1

echo "== the first $frames frames compared"
python3 "$(dirname "$0")/wayland_stream_compare.py" "$work/x11/frames.txt" "$work/wayland/frames.txt" && exit 0
cp "$work/x11/frames.txt" "$build/tests/wayland_stream.x11.txt"
cp "$work/wayland/frames.txt" "$build/tests/wayland_stream.wayland.txt"
echo "  (both streams are kept as $build/tests/wayland_stream.{x11,wayland}.txt)"
exit 1
