#!/usr/bin/env bash
# Runs a command on the current X display, or on a private Xvfb when DISPLAY is unset.
# Usage: with-display.sh [--size WxH] COMMAND...
set -euo pipefail

size=1280x1024
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

. "$(dirname "$0")/xvfb.sh"
log=$(mktemp /tmp/vorlgl-xvfb-log-XXXXXX)
xvfb_pid=
trap 'if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi; rm -f "$log"' EXIT
start_xvfb "$log" -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX +extension RANDR || exit 1
export DISPLAY=$xvfb_display
"$@"
