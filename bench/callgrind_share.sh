#!/usr/bin/env bash
# Share of our own code in the instructions of the saver's steady frames: runs the saver under
# valgrind's callgrind on a private Xvfb, with instrumentation off during start-up and the warm-up,
# then counts every instruction (Ir) of the process for a while and prints the part spent in the
# saver's own executable (the engine, the platform layer and the application are linked into it),
# beside the other objects, per frame.
#
# Usage: bench/callgrind_share.sh [OPTIONS] [SAVER [SAVER-ARGS...]]
#   SAVER              the program to measure (default build/app/vorlgl)
#   --size WxH         screen size of the private Xvfb (default 1280x1024)
#   --warmup N         seconds under valgrind before counting starts (default 90)
#   --seconds N        seconds counted (default 60)
#   --keep             keep the callgrind output and the logs
#
# Under valgrind the saver runs some 50 times slower than on its own: the default run draws a few
# frames in the counted minute. llvmpipe's rasteriser threads are counted as well (valgrind runs
# every thread of the process). The frames counted are the calls of glXSwapBuffers in the counted
# interval; the script fails when there were none, or when start-up work (the sphere's geometry)
# still ran in it, so that the figure is one of steady frames only.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
self=$root/bench/callgrind_share.sh
size=1280x1024
warmup=90
seconds=60
keep=0
inner=""

usage() { sed -n '/^# Usage:/,/^# *--keep/s/^# \{0,1\}//p' "$self"; }

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --inner) inner=$2; shift 2 ;; # internal: run on the display we are on, into this directory
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "callgrind_share: unknown option $1" >&2; usage >&2; exit 1 ;;
    *) break ;;
  esac
done
for n in "$warmup" "$seconds"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "callgrind_share: not a whole number: $n" >&2; exit 1; }
done
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "callgrind_share: not a resolution: $size" >&2; exit 1; }

saver=${1:-$root/build/app/vorlgl}
[ $# -gt 0 ] && shift

# --- On the private display: run, switch counting on, dump, stop ------------------------------------
if [ -n "$inner" ]; then
  work=$inner
  valgrind --tool=callgrind --instr-atstart=no --dump-instr=no --callgrind-out-file="$work/callgrind.out" \
    "$saver" "$@" >"$work/saver.log" 2>&1 &
  pid=$!
  sleep "$warmup"
  kill -0 "$pid" 2>/dev/null || { echo "callgrind_share: the saver ended during the warm-up:" >&2; tail -n 20 "$work/saver.log" >&2; exit 1; }
  callgrind_control --instr=on "$pid" >/dev/null 2>&1
  sleep "$seconds"
  callgrind_control --dump=counted "$pid" >/dev/null 2>&1
  kill -TERM "$pid" 2>/dev/null || true
  # Valgrind may take a while to let the saver finish; the counted dump is already written.
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

# --- Preparation and report --------------------------------------------------------------------------
command -v valgrind >/dev/null && command -v callgrind_control >/dev/null ||
  { echo "callgrind_share: needs valgrind (Debian package valgrind)" >&2; exit 1; }
case $saver in */*) ;; *) saver=$(command -v "$saver" || echo "$saver") ;; esac
[ -x "$saver" ] || { echo "callgrind_share: no saver program at $saver (build it first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlgl-callgrind.XXXXXX")
if [ "$keep" -eq 1 ]; then
  trap 'echo "callgrind_share: output kept in $work" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi

echo "Counting the instructions of $saver at $size: ${warmup} s of start-up and warm-up uncounted, then ${seconds} s counted" >&2
env -u DISPLAY "$root/scripts/with-display.sh" --size "$size" \
  bash "$self" --warmup "$warmup" --seconds "$seconds" --inner "$work" "$saver" "$@"

# The dump asked for is the first numbered one; the file without a number is the run's end.
dump=$work/callgrind.out.1
[ -s "$dump" ] || { echo "callgrind_share: no counted dump was written" >&2; exit 1; }

python3 - "$dump" "$saver" <<'PYTHON'
import os, re, sys

dump, saver = sys.argv[1], os.path.realpath(sys.argv[2])
names = {"ob": {}, "fn": {}}
def name(kind, text):
    # Compressed names: "(id) name" the first time, "(id)" afterwards.
    m = re.match(r"\((\d+)\)(?: (.*))?$", text)
    if not m:
        return text
    if m.group(2) is not None:
        names[kind][m.group(1)] = m.group(2)
    return names[kind].get(m.group(1), "?")

self_ir = {}      # object -> Ir spent in its own code
calls = {}        # function -> number of calls
fn_self = {}      # function -> Ir of its own code
ob = fn = "?"
cfn = None
skip_next_cost = False
with open(dump, errors="replace") as f:
    for line in f:
        line = line.rstrip("\n")
        if not line:
            continue
        head = line[0]
        if head.isdigit() or head in "+-*":
            if skip_next_cost:      # the inclusive cost of a call, counted in the callee
                skip_next_cost = False
                continue
            parts = line.split()
            ir = int(parts[1]) if len(parts) > 1 else 0
            self_ir[ob] = self_ir.get(ob, 0) + ir
            fn_self[fn] = fn_self.get(fn, 0) + ir
            continue
        key, _, value = line.partition("=")
        if key == "ob":
            ob = name("ob", value)
        elif key == "fn":
            fn = name("fn", value)
        elif key == "cob":
            name("ob", value)
        elif key == "cfn":
            cfn = name("fn", value)
        elif key == "calls":
            count = int(value.split()[0])
            calls[cfn] = calls.get(cfn, 0) + count
            skip_next_cost = True

total = sum(self_ir.values())
frames = calls.get("glXSwapBuffers", 0)
ours = sum(ir for o, ir in self_ir.items() if os.path.realpath(o) == saver)
startup = [f for f in fn_self if "TSphere::DrawGeometry" in f or "jpeg_read_scanlines" in f]
if total == 0 or frames == 0:
    sys.exit("callgrind_share: no frame in the counted interval (give a longer --warmup or --seconds)")
if startup:
    sys.exit("callgrind_share: start-up work ran in the counted interval (%s): give a longer --warmup" % ", ".join(startup))

print("frames counted: %d" % frames)
print("instructions per frame: %.1f million (all threads of the process)" % (total / frames / 1e6))
print("%-60s %14s %8s" % ("object", "Ir per frame", "share"))
for o, ir in sorted(self_ir.items(), key=lambda kv: -kv[1])[:12]:
    label = os.path.basename(o) if o != "???" else "??? (llvmpipe's generated code)"
    print("%-60s %14.0f %7.3f%%" % (label, ir / frames, 100.0 * ir / total))
print()
print("our own code (%s): %.0f instructions per frame, %.3f%% of the frame" %
      (os.path.basename(saver), ours / frames, 100.0 * ours / total))
PYTHON
