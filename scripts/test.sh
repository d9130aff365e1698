#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the plain build, then the
# AddressSanitizer/UndefinedBehaviorSanitizer build. Starts its own Xvfb when DISPLAY is unset.
# Each build's folder, flags and test environment are the presets of CMakePresets.json, so that
# `ctest --preset plain` or `ctest --preset asan` by hand is the run made here.
# Usage: scripts/test.sh [--plain-only]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  scripts/with-display.sh ctest --preset "$1" -j "$jobs"
}

run_preset plain
if [ "${1:-}" != "--plain-only" ]; then
  run_preset asan
fi
