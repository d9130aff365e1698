#!/usr/bin/env bash
# Installs what is missing, builds, and runs the screen saver: in the current session when
# WAYLAND_DISPLAY or DISPLAY is set (the program picks Wayland when the compositor answers); otherwise on a private 1280x1024 Xvfb showing a sample desktop, where it takes a PNG
# screenshot, ends the saver with a key press and says where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset plain >/dev/null
cmake --build --preset plain -j "$(nproc)" --target vorlgl demo_display
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/vorlgl "$@"
fi
echo "No DISPLAY or WAYLAND_DISPLAY: running the saver on a private X server with a sample desktop."
exec scripts/with-display.sh --size 1280x1024 scripts/demo.sh build "$PWD/build/vorlgl-screenshot.png" "$@"
