#!/usr/bin/env bash
# Exec to first frame on 1, 2 and 3 monitors: a private Xvfb per count with that many 1280x1024
# RandR monitors side by side (xrandr --setmonitor, -noreset), the saver started ROUNDS times on
# each, the counts taking turns round by round. Each run is build/bench/first_frame_probe: it paints
# a desktop, starts the saver and watches, from the X server, when each monitor shows its first
# frame (see the probe's header), then ends it with SIGTERM. Prints per count the median over the
# rounds of each monitor's first frame and of the last one (every monitor covered).
#
# Usage: bench/monitors_first_frame.sh [--rounds N] [SAVER [ARGS...]]   (default 7 rounds, build/app/vorlgl)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=7
if [ "${1:-}" = "--rounds" ]; then rounds=$2; shift 2; fi
saver=${1:-$root/build/app/vorlgl}
[ $# -gt 0 ] && shift
probe=$root/build/bench/first_frame_probe
[ -x "$probe" ] || { echo "build the plain build first (no $probe)" >&2; exit 2; }
scratch=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

free_display() {
  local n
  for n in $(seq 150 249); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { echo $n; return; }
  done
  return 1
}

declare -A display_of
for count in 1 2 3; do
  n=$(free_display)
  Xvfb :$n -screen 0 $((count * 1280))x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  for m in $(seq 0 $((count - 1))); do
    output=none; [ "$m" -eq 0 ] && output=screen
    DISPLAY=:$n xrandr --setmonitor M$m 1280/338x1024/271+$((m * 1280))+0 $output >/dev/null
  done
  display_of[$count]=:$n
done

for round in $(seq "$rounds"); do
  for count in 1 2 3; do
    monitors=()
    for m in $(seq 0 $((count - 1))); do monitors+=("$((m * 1280)),0,1280x1024"); done
    mkdir -p "$scratch/tmp"
    if ! line=$(DISPLAY=${display_of[$count]} TMPDIR=$scratch/tmp "$probe" "${monitors[@]}" -- "$saver" "$@"); then
      echo "round $round, $count monitor(s): not every monitor showed a frame ($line)" >&2
      exit 1
    fi
    echo "$count $line" >>"$scratch/results"
    printf '  round %d, %d monitor(s): %s ms\n' "$round" "$count" "$line" >&2
    sleep 0.5
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }'; }
echo "monitors | first frame per monitor (ms, medians of $rounds) | every monitor covered"
for count in 1 2 3; do
  per=""
  for m in $(seq 2 $((count + 1))); do
    per+="$(awk -v c="$count" -v f="$m" '$1 == c { print $f }' "$scratch/results" | median) "
  done
  last=$(awk -v c="$count" '$1 == c { m = 0; for (i = 2; i <= NF; i++) if ($i > m) m = $i; print m }' "$scratch/results" | median)
  echo "$count | ${per% } | $last"
done
