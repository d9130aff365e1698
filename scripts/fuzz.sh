#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for a given time with its dictionary and its seed corpus. New inputs go into a scratch folder,
# never into the repository. Prints per target the runs made and the outcome (clean, crash, leak,
# timeout, out of memory) and exits non-zero when any target found something.
#
# Usage: scripts/fuzz.sh [--keep] [--scratch DIR] [SECONDS] [TARGET...]
#   SECONDS  time per target (default 60; the robustness check is 600 each)
#   TARGET   any of: tagged_values text_reader picture effects_data command_line (default all)
#   --keep   keep the scratch folder (corpora and logs) even when every target ends clean
# Findings are kept in the scratch folder; reproduce one with
#   build-fuzz/fuzz/fuzz_TARGET SCRATCH/TARGET/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
scratch=""
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --scratch) scratch=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
all_targets=(tagged_values text_reader picture effects_data command_line)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown fuzz target: $t (one of: ${all_targets[*]})" >&2; exit 2; }
done

scripts/deps.sh --fuzz
build=build-fuzz
build_log=$(mktemp /tmp/vorlgl-fuzz-build-XXXXXX.log)
if ! { CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DVORLGL_BUILD_FUZZ=ON -DVORLGL_BUILD_TESTS=OFF \
         -DVORLGL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j 2 --target $(printf 'fuzz_%s ' "${targets[@]}"); } >"$build_log" 2>&1; then
  tail -40 "$build_log" >&2
  echo "building the fuzz targets failed (log: $build_log)" >&2
  exit 2
fi
rm -f "$build_log"

[ -n "$scratch" ] || scratch=$(mktemp -d /tmp/vorlgl-fuzz-XXXXXX)
mkdir -p "$scratch"
# Leaks are findings; a single input running past 25 s is a timeout.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

findings=0
summary=()
for t in "${targets[@]}"; do
  work=$scratch/$t
  mkdir -p "$work/corpus"
  args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  echo "fuzz_$t: ${seconds}s, log $work/log.txt"
  status=0
  "$build/fuzz/fuzz_$t" "${args[@]}" "$work/corpus" "fuzz/corpus/$t" >"$work/log.txt" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
  if [ -z "$runs" ]; then
    # A finding stops the run before the final statistics: take the last progress line's count.
    runs=$(grep -o '^#[0-9]*' "$work/log.txt" | tail -1 | tr -d '#')
  fi
  artifacts=$(cd "$work" && ls -1 crash-* leak-* timeout-* oom-* slow-unit-* 2>/dev/null || true)
  if [ $status -eq 0 ] && [ -z "$artifacts" ]; then
    outcome=clean
  else
    findings=$((findings + 1))
    kinds=$(printf '%s\n' $artifacts | sed 's/-.*//' | sort -u | tr '\n' ' ')
    outcome="FOUND ${kinds:-exit status $status} (exit $status)"
    for a in $artifacts; do outcome+=$'\n'"      $work/$a"; done
  fi
  corpus=$(ls -1 "$work/corpus" | wc -l)
  cov=$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -1 | tr -dc 0-9)
  summary+=("$(printf '%-20s %11s runs  cov %5s  %5s new inputs  %s' "fuzz_$t" "${runs:-?}" "${cov:-?}" "$corpus" \
                "$outcome")")
done

echo
echo "Fuzzing, ${seconds}s per target:"
printf '  %s\n' "${summary[@]}"
if [ $findings -gt 0 ] || [ $keep -eq 1 ]; then
  echo "Scratch folder kept: $scratch"
else
  rm -rf "$scratch"
fi
[ $findings -eq 0 ]
