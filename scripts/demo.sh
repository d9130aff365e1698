#!/usr/bin/env bash
# Shows the saver working on a display without a desktop (normally a private Xvfb): paints a sample
# desktop picture on the root window, runs the saver, takes a PNG screenshot after a few seconds,
# ends the saver with a key press as a user would, and says where the picture is.
# Usage: demo.sh BUILD_DIR SCREENSHOT.png [SAVER ARGS...]
# VORLGL_DEMO_WAIT=SECONDS waits longer before the screenshot (default 3; a busy machine starts slower).
set -euo pipefail
build=$1 shot=$2
shift 2

"$build/app/demo_display" desktop
"$build/app/vorlgl" "$@" &
saver=$!
wait_seconds=${VORLGL_DEMO_WAIT:-3}
sleep "$wait_seconds"
if ! kill -0 "$saver" 2>/dev/null; then
  wait "$saver" && status=0 || status=$?
  echo "The saver ended on its own (exit status $status)." >&2
  exit 1
fi
"$build/app/demo_display" screenshot "$shot"
"$build/app/demo_display" key space
for _ in $(seq 1 50); do
  kill -0 "$saver" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$saver" 2>/dev/null; then
  kill "$saver"
  echo "The saver did not end on a key press." >&2
  exit 1
fi
wait "$saver" && status=0 || status=$?
echo "The saver ran, ended on a key press with exit status $status."
echo "Screenshot after $wait_seconds seconds: $shot"
exit "$status"
