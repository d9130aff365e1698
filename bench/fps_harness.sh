#!/usr/bin/env bash
# Frame-rate harness: runs the saver and reference workload d (the C source REFERENCE, given on the
# command line and built into a scratch directory, never into the repository) interleaved, on a
# private Xvfb per resolution, and prints per resolution the frame-rate ratio saver / reference d, the time from exec
# to the first frame, and the steady resident memory of both.
#
# Usage: bench/fps_harness.sh [OPTIONS] REFERENCE [SAVER [SAVER-ARGS...]]
#   REFERENCE             the reference workloads' C source (reference_workloads.c); workload d is run
#   SAVER                 the program to measure (default build/app/vorlgl, run with no argument)
#   --seconds N           seconds measured in each run, after the warm-up (default 5)
#   --warmup N            seconds after the first frame left out of the figures (default 2)
#   --rounds N            runs of each side per resolution, alternating which goes first (default 2)
#   --resolutions LIST    comma-separated WxH list (default 1280x1024,1920x1080,3840x2160)
#   --current-display     measure on $DISPLAY at its own size instead of private Xvfb servers
#   --cpus LIST           run both programs under `taskset -c LIST` (e.g. 0,1: as on a two-processor machine)
#   --reference-as-saver  measure reference workload d on both sides (checks the harness itself)
#   --cold-shader-cache   give every run a fresh, empty Mesa shader cache (MESA_SHADER_CACHE_DIR) instead
#                         of the user's, as on the first start after Mesa was installed or updated
#   --keep                keep the scratch directory with every log and HUD dump
#
# How each figure is read, the same way for both programs:
# - Frame rate: Mesa's HUD, GALLIUM_HUD=fps with GALLIUM_HUD_PERIOD=0, dumps one value per buffer
#   swap (the rate over that one frame) to GALLIUM_HUD_DUMP_DIR/fps. The frame rate of a run is the
#   number of frames that end in the measured seconds divided by the sum of their frame times.
# - Exec to first frame: from just before exec to the first buffer swap. The HUD writes its first
#   value at the second swap, whose time the harness sees by watching the dump every 2 ms; the first
#   swap is that time less the first frame time the value itself gives.
# - Steady RSS: VmRSS from /proc/PID/status at the end of the run, just before SIGTERM (the growth
#   since the end of the warm-up is shown beside it). Peak RSS: VmHWM read at the same moment, the
#   most the process ever held, start-up included.
# - Shader cache: by default both programs use the user's Mesa shader cache as they find it (warm after
#   the first run: what a user's second start meets); the report says which it was.
# A run lasts from exec to its first frame, then the warm-up, then the measured seconds, and ends
# with SIGTERM; the saver must then end by that signal (status 143) within 10 seconds. The defaults take about
# two minutes in all.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
self=$root/bench/fps_harness.sh

seconds=5
warmup=2
first_frame_limit=30
rounds=2
resolutions=1280x1024,1920x1080,3840x2160
current_display=0
cpus=""
reference_as_saver=0
cold_shader_cache=0
keep=0
on_display=""
work=""

usage() { sed -n '/^# Usage:/,/^# *--keep/s/^# \{0,1\}//p' "$self"; }

while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --resolutions) resolutions=$2; shift 2 ;;
    --current-display) current_display=1; shift ;;
    --cpus) cpus=$2; shift 2 ;;
    --reference-as-saver) reference_as_saver=1; shift ;;
    --cold-shader-cache) cold_shader_cache=1; shift ;;
    --keep) keep=1; shift ;;
    --on-display) on_display=$2; work=$3; shift 3 ;; # internal: one resolution on the display we are on
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "fps_harness: unknown option $1" >&2; usage >&2; exit 1 ;;
    *) break ;;
  esac
done
for n in "$seconds" "$warmup" "$rounds"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "fps_harness: not a whole number: $n" >&2; exit 1; }
done
[ "$seconds" -ge 1 ] || { echo "fps_harness: --seconds must be at least 1" >&2; exit 1; }
[ "$rounds" -ge 1 ] || { echo "fps_harness: --rounds must be at least 1" >&2; exit 1; }

# Times come from EPOCHREALTIME read in place (microseconds, the dot removed): a command substitution
# would fork a subshell on every poll, which at one poll per 2 ms took half a core from the program
# being measured.

# status_kb PID KEY: a figure of /proc/PID/status in kB ("" when the process is gone).
status_kb() {
  local key value unit
  while read -r key value unit; do
    if [ "$key" = "$2:" ]; then echo "$value"; return; fi
  done <"/proc/$1/status" 2>/dev/null || true
  echo ""
}
vmrss_kb() { status_kb "$1" VmRSS; }

# measure TAG SIDE CMD...: one run of CMD, ended with SIGTERM once it has drawn for $warmup + $seconds
# seconds after its first frame. Appends "SIZE SIDE fps first_ms rss_kb growth_kb status end_ms peak_kb" to
# $work/results ("-" where unknown); returns 3 when CMD ended by itself or drew nothing.
measure() {
  local tag=$1 side=$2
  shift 2
  local hud=$work/hud-$tag log=$work/$tag.log
  mkdir -p "$hud"
  local fps_file=$hud/fps sleep_fd
  exec {sleep_fd}<> <(:) # a pipe nobody writes to: `read -t` on it sleeps without forking

  local t0 pid now value first_swap="" warm_at="" end_at="" rss_warm="" rss_end="" peak="" problem=""
  # taskset execs the program: the process watched is the program's either way.
  local launch=()
  [ -n "$cpus" ] && launch=(taskset -c "$cpus")
  local cache=()
  if [ "$cold_shader_cache" -eq 1 ]; then
    mkdir -p "$work/shader-cache-$tag"
    cache=(MESA_SHADER_CACHE_DIR="$work/shader-cache-$tag")
  fi
  t0=${EPOCHREALTIME/./}
  env "${cache[@]}" GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_DUMP_DIR=$hud "${launch[@]}" "$@" >"$log" 2>&1 &
  pid=$!
  # An 8K screen takes both programs several times as long to start as a small one: the limit grows
  # with the pixels (30 s up to 4K, 120 s at 8K).
  local pixels=0 limit=$first_frame_limit
  if [[ $size =~ ^[0-9]+x[0-9]+$ ]]; then pixels=$((${size%x*} * ${size#*x})); fi
  if [ "$pixels" -gt $((3840 * 2160)) ]; then limit=$((first_frame_limit * pixels / (3840 * 2160))); fi
  local give_up_at=$((t0 + limit * 1000000)) poll=0.002
  while :; do
    now=${EPOCHREALTIME/./}
    if [ -z "$first_swap" ] && [ -s "$fps_file" ]; then
      # The first value arrives at the second swap and is the rate of the first frame.
      read -r value <"$fps_file" || value=0
      first_swap=$(awk -v s="$now" -v v="$value" 'BEGIN { printf "%.0f", (v > 0 ? s - 1e6 / v : s) }')
      warm_at=$((first_swap + warmup * 1000000))
      end_at=$((warm_at + seconds * 1000000))
      poll=0.1
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      problem="ended by itself after $(((now - t0) / 1000)) ms"
      break
    fi
    if [ -n "$warm_at" ] && [ -z "$rss_warm" ] && [ "$now" -ge "$warm_at" ]; then rss_warm=$(vmrss_kb "$pid"); fi
    if [ -n "$end_at" ] && [ "$now" -ge "$end_at" ]; then break; fi
    if [ -z "$first_swap" ] && [ "$now" -ge "$give_up_at" ]; then
      problem="showed no frame within $limit s (no GALLIUM_HUD dump: is the driver Mesa's?)"
      break
    fi
    read -r -t "$poll" -u "$sleep_fd" || true
  done

  local status end_ms="-"
  if kill -0 "$pid" 2>/dev/null; then
    rss_end=$(vmrss_kb "$pid")
    peak=$(status_kb "$pid" VmHWM)
    local term_at
    term_at=${EPOCHREALTIME/./}
    kill -TERM "$pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1000 ]; do
      read -r -t 0.01 -u "$sleep_fd" || true
      waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "fps_harness: $side did not end within 10 s of SIGTERM; killed" >&2
    fi
    wait "$pid" && status=0 || status=$?
    end_ms=$(((${EPOCHREALTIME/./} - term_at) / 1000))
  else
    wait "$pid" && status=0 || status=$?
  fi
  exec {sleep_fd}>&-

  # The frame rate over the frames that end between the warm-up and the end of the run.
  local fps="-" first_ms="-" growth="-"
  if [ -n "$first_swap" ]; then
    first_ms=$(((first_swap - t0) / 1000))
    fps=$(awk -v t="$first_swap" -v from="$warm_at" -v to="$end_at" '
      $1 > 0 { t += 1e6 / $1; if (t > from && t <= to) { frames++; sum += 1e6 / $1 } }
      END { if (frames > 0) printf "%.2f\n", frames * 1e6 / sum; else print "-" }' "$fps_file")
  fi
  if [ -n "$rss_end" ] && [ -n "$rss_warm" ]; then growth=$((rss_end - rss_warm)); fi
  echo "$size $side $fps $first_ms ${rss_end:--} $growth $status $end_ms ${peak:--}" >>"$work/results"
  if [ -n "$problem" ]; then
    echo "$side ($*) $problem, status $status" >>"$work/problems"
    return 3
  fi
  return 0
}

# --- One resolution, on the display we are on --------------------------------------------------
if [ -n "$on_display" ]; then
  saver_ok=1
  [ -e "$work/saver_failed" ] && saver_ok=0
  size=$on_display
  if [ "$size" = current ]; then
    size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !done { print $2; done = 1 }') || true
    [ -n "$size" ] || size=current
  fi
  for round in $(seq 1 "$rounds"); do
    order="saver reference"
    [ $((round % 2)) -eq 0 ] && order="reference saver"
    for side in $order; do
      if [ "$side" = saver ]; then
        [ "$saver_ok" -eq 1 ] || continue
        mapfile -t saver_cmd <"$work/saver_cmd"
        if ! measure "$size-$round-saver" saver "${saver_cmd[@]}"; then
          saver_ok=0
          touch "$work/saver_failed"
          echo "fps_harness: the saver $(tail -n 1 "$work/problems" | cut -d' ' -f2-); its last output:" >&2
          tail -n 5 "$work/$size-$round-saver.log" | sed 's/^/  | /' >&2
        fi
      else
        measure "$size-$round-reference" reference "$work/reference_workloads" -w d -t 100000 ||
          { echo "fps_harness: reference workload d $(tail -n 1 "$work/problems" | cut -d' ' -f2-):" >&2;
            tail -n 5 "$work/$size-$round-reference.log" | sed 's/^/  | /' >&2; }
      fi
      tail -n 1 "$work/results" | awk -v r="$round" '{
        printf "  %s round %d %-9s %8s fps  first frame %6s ms  RSS %8s kB (%s since warm-up, peak %s)  exit %s", $1, r, $2, $3, $4, $5, $6, $9, $7
        if ($8 != "-") printf ", %s ms after SIGTERM", $8
        printf "\n" }' >&2
    done
  done
  exit 0
fi

# --- Preparation ----------------------------------------------------------------------------------
# The reference is not part of the repository: its source is named on the command line.
if [ $# -eq 0 ]; then
  echo "fps_harness: missing REFERENCE, the path of the reference workloads' C source (reference_workloads.c)" >&2
  usage >&2
  exit 1
fi
reference_source=$1
shift
[ -f "$reference_source" ] || {
  echo "fps_harness: no reference workload source at $reference_source (REFERENCE must name reference_workloads.c)" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlgl-fps.XXXXXX")
if [ "$keep" -eq 1 ]; then
  trap 'echo "fps_harness: logs and HUD dumps kept in $work" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -Wall -o "$work/reference_workloads" "$reference_source" -lGL -lGLU -lX11 -lm

if [ "$reference_as_saver" -eq 1 ]; then
  saver=$work/reference_workloads
  saver_args=(-w d -t 100000)
else
  saver=${1:-$root/build/app/vorlgl}
  [ $# -gt 0 ] && shift
  saver_args=("$@")
fi
case $saver in */*) ;; *) saver=$(command -v "$saver" || echo "$saver") ;; esac
[ -x "$saver" ] || {
  echo "fps_harness: no saver program at $saver (build it: cmake --build build --target vorlgl)" >&2
  exit 1
}
printf '%s\n' "$saver" "${saver_args[@]}" >"$work/saver_cmd"

echo "Frame rate: saver $saver ${saver_args[*]}" >&2
echo "  against reference workload d ($reference_source): $rounds run(s) of each per resolution, each" \
  "measured for $seconds s after its first frame and a $warmup s warm-up, from GALLIUM_HUD's per-swap dump" >&2
if [ -n "$cpus" ]; then echo "  both programs held to processors $cpus (taskset -c $cpus)" >&2; fi
# Which shader cache the runs meet: Mesa's own rules for finding it.
cold=()
if [ "$cold_shader_cache" -eq 1 ]; then
  cold=(--cold-shader-cache)
  echo "  shader cache: cold, a fresh empty MESA_SHADER_CACHE_DIR for every run" >&2
else
  case ${MESA_SHADER_CACHE_DISABLE:-} in
    1 | true | TRUE | yes) echo "  shader cache: disabled (MESA_SHADER_CACHE_DISABLE=$MESA_SHADER_CACHE_DISABLE)" >&2 ;;
    *)
      cache_dir=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-~}/.cache}/mesa_shader_cache}
      if [ -d "$cache_dir" ] && [ -w "$cache_dir" ]; then
        echo "  shader cache: the user's, $cache_dir ($(find "$cache_dir" -type f | wc -l) files before the runs; warm after each program's first run)" >&2
      elif [ -e "$cache_dir" ]; then
        echo "  shader cache: $cache_dir cannot be written: every run compiles its shaders" >&2
      else
        echo "  shader cache: $cache_dir, empty before the runs (filled by each program's first run)" >&2
      fi
      ;;
  esac
fi
read -r load _ </proc/loadavg
if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l > n / 2) }'; then
  echo "  warning: the machine is busy (load $load on $(nproc) cores): the ratios will drift" >&2
fi
: >"$work/results"
if [ "$current_display" -eq 1 ]; then
  [ -n "${DISPLAY:-}" ] || { echo "fps_harness: --current-display needs DISPLAY" >&2; exit 1; }
  bash "$self" --seconds "$seconds" --warmup "$warmup" --rounds "$rounds" ${cpus:+--cpus "$cpus"} "${cold[@]}" --on-display current "$work"
else
  IFS=, read -r -a sizes <<<"$resolutions"
  for size in "${sizes[@]}"; do
    [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "fps_harness: not a resolution: $size" >&2; exit 1; }
    env -u DISPLAY "$root/scripts/with-display.sh" --size "$size" \
      bash "$self" --seconds "$seconds" --warmup "$warmup" --rounds "$rounds" ${cpus:+--cpus "$cpus"} "${cold[@]}" --on-display "$size" "$work"
  done
fi

# --- Report ----------------------------------------------------------------------------------------
# Medians over the rounds, per resolution and side.
echo
awk '
  function median(a, n,    i, j, t) {
    if (n == 0) return "-"
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function ratio(a, b) { return (a == "-" || b == "-" || b == 0) ? "n/a" : sprintf("%.2f", a / b) }
  function fmt(f, v) { return v == "-" ? v : sprintf(f, v) }
  function mib(kb) { return kb == "-" ? "-" : sprintf("%.1f", kb / 1024) }
  !($1 in seen) { seen[$1] = 1; order[++sizes] = $1 }
  { k = $1 SUBSEP $2
    if ($3 != "-") fps[k, ++nf[k]] = $3
    if ($4 != "-") first[k, ++ns[k]] = $4
    if ($5 != "-") rss[k, ++nm[k]] = $5
    if ($9 != "-" && $9 != "") peak[k, ++np[k]] = $9 }
  function med(store, count, k,    a, i) { delete a; for (i = 1; i <= count[k]; i++) a[i] = store[k, i]; return median(a, count[k]) }
  END {
    printf "%-10s | %9s %9s %6s | %-26s | %-26s | %-26s\n", "resolution", "saver fps", "ref d fps", "ratio",
      "exec to first frame (ms)", "steady RSS (MiB)", "peak RSS (MiB)"
    printf "%-10s | %9s %9s %6s | %-26s | %-26s | %-26s\n", "", "", "", "", "saver / ref d = ratio",
      "saver / ref d = ratio", "saver / ref d = ratio"
    for (i = 1; i <= sizes; i++) {
      r = order[i]; s = r SUBSEP "saver"; d = r SUBSEP "reference"
      sf = fmt("%.1f", med(fps, nf, s)); df = fmt("%.1f", med(fps, nf, d))
      sfirst = fmt("%.0f", med(first, ns, s)); dfirst = fmt("%.0f", med(first, ns, d))
      sm = med(rss, nm, s); dm = med(rss, nm, d)
      sp = med(peak, np, s); dp = med(peak, np, d)
      printf "%-10s | %9s %9s %6s | %-26s | %-26s | %-26s\n", r, sf, df, ratio(sf, df),
        sfirst " / " dfirst " = " ratio(sfirst, dfirst), mib(sm) " / " mib(dm) " = " ratio(sm, dm),
        mib(sp) " / " mib(dp) " = " ratio(sp, dp)
    }
  }' "$work/results"

status=0
if [ -e "$work/saver_failed" ]; then
  echo
  echo "The saver ended by itself, so it was measured no further and its figures and the ratios are missing:"
  grep '^saver ' "$work/problems" | sed 's/^/  /'
  echo "  It is a placeholder that exits at once, or it failed (its last output is shown above)."
  status=2
elif awk '$2 == "saver" && $7 != "143" { bad = 1 } END { exit !bad }' "$work/results"; then
  echo "note: the saver did not always end by SIGTERM (status 143) after it (see the per-run lines)"
fi
if grep -q '^reference ' "$work/problems" 2>/dev/null; then
  echo "fps_harness: reference workload d could not be measured in every run (see above)" >&2
  status=1
fi
exit $status
