#!/usr/bin/env bash
# Runs a command on the current X display, or on a private Xvfb when DISPLAY is unset.
# Usage: with-display.sh [--size WxH] COMMAND...
set -euo pipefail

size=1280x1024
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

num=99
while [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ]; do num=$((num + 1)); done
Xvfb ":$num" -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX +extension RANDR >/tmp/vorlgl-xvfb-$num.log 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$num" ] && break
  kill -0 $xvfb_pid 2>/dev/null || { cat /tmp/vorlgl-xvfb-$num.log >&2; echo "Xvfb failed to start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$num"
"$@"
