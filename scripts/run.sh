#!/usr/bin/env bash
# Installs what is missing, builds, and runs the screen saver on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vorlgl
exec build/app/vorlgl "$@"
