#!/usr/bin/env bash
# Start-up of a program call by call: runs it RUNS times on a private Xvfb of the given size (or on
# $DISPLAY with --current-display), each time from exec to its third buffer swap, with
# build/bench/libgl_call_stamps.so preloaded, and prints when each stamped OpenGL or GLX call started
# (ms after exec) and how long it took. Works alike for the saver (entry points looked up) and for
# reference workload d (linked); no Mesa HUD, so the figures are the programs' own.
#
# Usage: bench/first_frame_calls.sh [OPTIONS] PROGRAM [ARGS...]
#   --size WxH          the private Xvfb's size (default 1280x1024)
#   --runs N            runs, one after another (default 3)
#   --cpus LIST         run the program under `taskset -c LIST`
#   --digest            also print an FNV-1a digest of every RGBA glTexImage2D's pixels, with the sample
#                       desktop (build/app/demo_display desktop) painted on the display first
#   --current-display   run on $DISPLAY instead of a private Xvfb
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
self=$root/bench/first_frame_calls.sh
stamps=$root/build/bench/libgl_call_stamps.so
size=1280x1024
runs=3
cpus=""
digest=0
current=0
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --digest) digest=1; shift ;;
    --current-display) current=1; shift ;;
    -h | --help) sed -n '/^# Usage:/,/^# *--current-display/s/^# \{0,1\}//p' "$self"; exit 0 ;;
    -*) echo "first_frame_calls: unknown option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "first_frame_calls: missing PROGRAM" >&2; exit 1; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "first_frame_calls: --runs needs a positive number" >&2; exit 1; }
[ -f "$stamps" ] || { echo "first_frame_calls: no $stamps (cmake --build build --target gl_call_stamps)" >&2; exit 1; }
if [ "$current" -eq 0 ] && [ -z "${VORLGL_FIRST_FRAME_CALLS_ON_DISPLAY:-}" ]; then
  exec env -u DISPLAY VORLGL_FIRST_FRAME_CALLS_ON_DISPLAY=1 "$root/scripts/with-display.sh" --size "$size" \
    "$self" --runs "$runs" ${cpus:+--cpus "$cpus"} $([ "$digest" -eq 1 ] && echo --digest) --current-display "$@"
fi

if [ "$digest" -eq 1 ]; then
  "$root/build/app/demo_display" desktop || { echo "first_frame_calls: cannot paint the sample desktop" >&2; exit 1; }
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlgl-calls.XXXXXX")
trap 'rm -rf "$work"' EXIT
launch=()
[ -n "$cpus" ] && launch=(taskset -c "$cpus")
exec {sleep_fd}<> <(:) # `read -t` on a pipe nobody writes to sleeps without forking
for run in $(seq 1 "$runs"); do
  out=$work/stamps-$run
  : >"$out"
  t0=${EPOCHREALTIME/./}
  VORLGL_STAMPS_FILE=$out VORLGL_STAMPS_DIGEST=$digest LD_PRELOAD=$stamps "${launch[@]}" "$@" >"$work/log-$run" 2>&1 &
  pid=$!
  give_up=$((t0 + 120000000))
  while kill -0 "$pid" 2>/dev/null && [ "$(grep -c '^glXSwapBuffers' "$out")" -lt 3 ] &&
    [ "${EPOCHREALTIME/./}" -lt "$give_up" ]; do
    read -r -t 0.005 -u "$sleep_fd" || true
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "run $run ($*${cpus:+, taskset -c $cpus}):"
  awk -v t0="$t0" '
    $1 == "digest" { print "  digest " $4 " " $5 " " $6 " " $7; next }
    { printf "  %-26s at %8.1f ms  takes %7.1f ms  %s\n", $1, ($2 - t0) / 1000, $3 / 1000, $4 }' "$out"
  grep -q '^glXSwapBuffers' "$out" || { echo "  no buffer swap; its last output:"; tail -n 3 "$work/log-$run" | sed 's/^/  | /'; }
done
