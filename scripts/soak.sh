#!/usr/bin/env bash
# Runs the screen saver for a given time and checks that it stays healthy: it keeps drawing, writes
# nothing to its output (no "vorlgl:" report of an exception or OpenGL error, no sanitizer report),
# its resident memory stays flat after the warm-up, and SIGTERM ends it (it cleans up, then ends by
# the signal: status 143 in the shell) leaving nothing in its temporary folder. Runs on a private
# Xvfb when DISPLAY is unset.
#
# Usage: scripts/soak.sh [options] DURATION_SECONDS
#   --saver PATH       the program (default build/app/vorlgl, built when missing)
#   --warmup SECONDS   memory may grow until then, counted from the first frame (default a fifth of
#                      the duration, 5 to 60); the run is longer by the time to the first frame
#   --interval SECONDS between samples (default 5, or less for short runs)
#   --max-growth KB    allowed RSS growth from the end of the warm-up to the end (default 2048)
#   --keep             keep the scratch folder (output, samples, frame dump)
# Frames are counted from Mesa's per-swap HUD dump (GALLIUM_HUD=fps, GALLIUM_HUD_DUMP_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display.sh "$0" "$@"; fi

saver=build/app/vorlgl
warmup=""
interval=""
max_growth=2048
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --saver) saver=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --interval) interval=$2; shift 2 ;;
    --max-growth) max_growth=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] && [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -ge 10 ] || { echo "usage: $0 [options] DURATION_SECONDS (10 or more)" >&2; exit 2; }
duration=$1
if [ -z "$warmup" ]; then warmup=$((duration / 5)); [ $warmup -lt 5 ] && warmup=5; [ $warmup -gt 60 ] && warmup=60; fi
if [ -z "$interval" ]; then interval=5; [ $((duration / 10)) -lt 5 ] && interval=$(( duration / 10 > 0 ? duration / 10 : 1 )); fi
if [ ! -x "$saver" ]; then
  { cmake --preset plain && cmake --build build -j 2 --target vorlgl; } >/dev/null ||
    { echo "building the saver failed" >&2; exit 2; }
fi
saver=$(realpath "$saver")

scratch=$(mktemp -d /tmp/vorlgl-soak-XXXXXX)
mkdir "$scratch/tmp" "$scratch/hud"
samples=$scratch/samples.txt
output=$scratch/output.txt
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  if [ $keep -eq 1 ]; then echo "Scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

frames() { [ -f "$scratch/hud/fps" ] && wc -l <"$scratch/hud/fps" || echo 0; }
rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null; }

(cd "$scratch" && TMPDIR=$scratch/tmp GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_DUMP_DIR=$scratch/hud \
   exec "$saver" >"$output" 2>&1) &
pid=$!
echo "soak: $saver for ${duration}s on $DISPLAY (warm-up ${warmup}s, a sample every ${interval}s)"

problems=()
start=$SECONDS
next=0
warm_rss=""
warm_at=""
warm_frames=0
# Seconds to the first frame (sampled): start-up is not counted as running time. Without Mesa's HUD
# dump no frame is seen, and after a minute the clock starts from the launch.
started_at=
last_frames=0
stalls=0
next_report=60
printf '%8s %10s %8s\n' seconds rss_kb frames >"$samples"
while :; do
  elapsed=$((SECONDS - start))
  [ -n "$started_at" ] && [ $elapsed -ge $((started_at + duration)) ] && break
  if ! kill -0 "$pid" 2>/dev/null; then problems+=("the saver ended on its own after ${elapsed}s"); break; fi
  if [ $elapsed -ge $next ]; then
    r=$(rss); f=$(frames)
    printf '%8d %10s %8d\n' "$elapsed" "${r:-?}" "$f" >>"$samples"
    if [ -z "$started_at" ] && { [ "$f" -gt 0 ] || [ $elapsed -ge 60 ]; }; then
      started_at=$(( f > 0 ? elapsed : 0 ))
    fi
    if [ -n "$started_at" ] && [ $elapsed -ge $((started_at + warmup)) ]; then
      if [ -z "$warm_rss" ]; then warm_rss=$r; warm_at=$elapsed; warm_frames=$f
      elif [ "$f" -le "$last_frames" ]; then stalls=$((stalls + 1)); fi
    fi
    last_frames=$f
    if [ $elapsed -ge $next_report ]; then
      echo "  ${elapsed}s: RSS ${r} kB, ${f} frames"
      next_report=$((next_report + 60))
    fi
    next=$((next + interval))
  fi
  sleep 0.5
done

end_rss=""; end_frames=0
if [ ${#problems[@]} -eq 0 ]; then
  end_rss=$(rss); end_frames=$(frames)
  printf '%8d %10s %8d\n' "$((SECONDS - start))" "$end_rss" "$end_frames" >>"$samples"
  kill -TERM "$pid"
  status=""
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid" && status=0 || status=$?; break; fi
    sleep 0.1
  done
  if [ -z "$status" ]; then problems+=("SIGTERM did not end the saver within 15 s")
  elif [ "$status" -ne 143 ]; then problems+=("exit status $status after SIGTERM (143, the end by SIGTERM, expected)"); fi
  [ -n "$status" ] && pid=""
else
  wait "$pid" 2>/dev/null || true
  pid=""
fi

if [ -s "$output" ]; then
  problems+=("the saver wrote to its output (first lines below)")
fi
leftovers=$(ls -A "$scratch/tmp")
[ -z "$leftovers" ] || problems+=("left in its temporary folder: $leftovers")
# Without Mesa's HUD dump (another driver) frames are not counted and not checked.
hud=0
[ -f "$scratch/hud/fps" ] && hud=1
[ $hud -eq 0 ] || [ $stalls -eq 0 ] || problems+=("no new frame in $stalls sampling interval(s) after the warm-up")

min_rss=$(awk -v w="${warm_at:-$warmup}" 'NR > 1 && $1 >= w { if (m == "" || $2 < m) m = $2 } END { print m }' "$samples")
max_rss=$(awk -v w="${warm_at:-$warmup}" 'NR > 1 && $1 >= w { if ($2 > m) m = $2 } END { print m }' "$samples")
echo "soak summary:"
echo "  duration ${duration}s after the first frame (at ${started_at:-?}s), warm-up ${warmup}s," \
     "$(($(wc -l <"$samples") - 1)) samples every ${interval}s"
if [ -n "$warm_rss" ] && [ -n "$end_rss" ]; then
  growth=$((end_rss - warm_rss))
  measured=$((duration - warmup))
  echo "  RSS after warm-up ${warm_rss} kB, at the end ${end_rss} kB (growth ${growth} kB, limit ${max_growth} kB);" \
       "after warm-up min ${min_rss} kB, max ${max_rss} kB"
  [ $growth -le "$max_growth" ] || problems+=("RSS grew by ${growth} kB after the warm-up (limit ${max_growth} kB)")
  if [ $hud -eq 1 ]; then
    echo "  frames: ${end_frames} in all, $((end_frames - warm_frames)) after the warm-up" \
         "($(awk -v f=$((end_frames - warm_frames)) -v s=$measured 'BEGIN { printf "%.1f", (s > 0 ? f / s : 0) }') per second)"
    [ "$end_frames" -gt "$warm_frames" ] || problems+=("no frame drawn after the warm-up")
  else
    echo "  frames: not counted (no GALLIUM_HUD dump: the driver is not Mesa's)"
  fi
elif [ ${#problems[@]} -eq 0 ]; then
  problems+=("the run ended before the warm-up did")
fi

if [ ${#problems[@]} -eq 0 ]; then
  echo "soak: PASS (ended by SIGTERM, no output, nothing left behind)"
  exit 0
fi
echo "soak: FAIL"
printf '  - %s\n' "${problems[@]}"
[ -s "$output" ] && head -20 "$output" | sed 's/^/    | /'
keep=1
exit 1
