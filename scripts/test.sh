#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the plain build, then the
# AddressSanitizer/UndefinedBehaviorSanitizer build. Starts its own Xvfb when DISPLAY is unset.
# Usage: scripts/test.sh [--plain-only]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

run_config() {
  local dir=$1; shift
  # Ninja schedules the two builds' compiles better than make; a build folder keeps the generator
  # it was first configured with.
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# Line tables are all the debug information tests need (sanitizer reports and backtraces name
# functions and lines); the full one made the builds a third slower.
run_config build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
if [ "${1:-}" != "--plain-only" ]; then
  # The leak checker's own record of dynamic thread-local storage (that of the OpenGL driver's
  # libraries) guesses a block's bounds from its address, and a block 16 bytes past a page boundary
  # sends it reading a wild pointer: "Tracer caught signal 11". Without the record it skips those
  # blocks: they hold the driver's own data (tests/lsan.supp), none of ours.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_config build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVORLGL_SANITIZE=ON \
    -DVORLGL_BUILD_BENCH=OFF
fi
