#!/usr/bin/env bash
# CPU use of the saver in each state of its pacing, side by side in one run with the stock OpenGL
# hacks flurry and glplanet, at each screen size: the saver's CPU time (utime + stime of
# /proc/PID/stat, every thread) over the measured seconds, and its frames a second from Mesa's
# per-swap HUD dump over the same seconds.
#
#   X11 (a private Xvfb of the size, no window manager; the hacks with --root on the same server):
#     visible       the saver full screen at its default delay
#     unpaced       the same with -delay 0 (what the standalone saver did before it was paced)
#     hidden        covered entirely by another window (xmessage), mapped once the saver draws
#     battery       a fake power-supply folder on battery (VORLGL_POWER_SUPPLY_DIR)
#     flurry, glplanet  the stock hacks at their own defaults
#   Wayland (weston, its X11 backend in a private Xvfb of the size, pixman rendering):
#     visible       weston awake
#     outputs off   weston asleep after its idle time: outputs off, no frame callbacks
#
# Usage: bench/pacing_cpu.sh [--sizes "WxH ..."] [--seconds N] [--warmup N] [SAVER]
#   SAVER default build/app/vorlgl; sizes default "1280x1024 1920x1080"; 5 s measured after 4 s.
# Needs xvfb, x11-utils (xmessage), weston, xdotool and xscreensaver-gl. As root, weston runs as
# the user nobody.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/xvfb.sh"
sizes="1280x1024 1920x1080"
seconds=5
warmup=4
saver=$root/build/app/vorlgl
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    -h | --help) sed -n '/^# Usage:/,/^# the user/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) saver=$1; shift ;;
  esac
done
saver=$(cd "$(dirname "$saver")" && pwd)/$(basename "$saver")
hacks=/usr/libexec/xscreensaver

work=$(mktemp -d /tmp/pacing_cpu.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
frames() { [ -f "$1/fps" ] && wc -l <"$1/fps" || echo 0; }
# measure NAME PID HUD: prints NAME, CPU % of one core and frames a second over $seconds.
measure() {
  local f0 t0 s0 f1 t1 s1
  f0=$(frames "$3"); t0=$(cpu_ticks "$2"); s0=$(date +%s.%N)
  sleep "$seconds"
  f1=$(frames "$3"); t1=$(cpu_ticks "$2"); s1=$(date +%s.%N)
  awk -v n="$1" -v t="$((t1 - t0))" -v hz="$ticks" -v f="$((f1 - f0))" -v s="$s0" -v e="$s1" \
    'BEGIN { printf "| %-34s | %7.1f | %6.1f |\n", n, 100 * t / hz / (e - s), f / (e - s) }'
}
# hud NAME: a fresh dump folder that the user nobody may write
hud() {
  local dir=$work/hud-${1//[^A-Za-z0-9]/_}
  rm -rf "$dir"; mkdir -p "$dir"; chmod 777 "$dir"; echo "$dir"
}
hud_env() { echo "GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_DUMP_DIR=$1"; }
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

mkdir -p "$work/mains" "$work/battery/AC" "$work/battery/BAT0" "$work/tmp"
echo Mains >"$work/battery/AC/type"; echo 0 >"$work/battery/AC/online"
echo Battery >"$work/battery/BAT0/type"; echo Discharging >"$work/battery/BAT0/status"
chmod -R a+rwX "$work/mains" "$work/battery" "$work/tmp"
no_bus="DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
for size in $sizes; do
  w=${size%x*} h=${size#*x}
  echo
  echo "$size, ${warmup} s warm-up, ${seconds} s measured"
  echo "| what runs | CPU % of one core | frames a second |"
  echo "|---|---|---|"
  start_xvfb "$work/xvfb.log" -screen 0 "${size}x24" -nolisten tcp +extension GLX || exit 1
  pids+=("$xvfb_pid")
  # x11 NAME POWER-FOLDER COVER COMMAND...: one X11 run
  x11() {
    local name=$1 power=$2 cover=$3 dir pid cover_pid=""
    shift 3
    dir=$(hud "$name")
    # shellcheck disable=SC2046 # hud_env gives three words
    env DISPLAY="$xvfb_display" TMPDIR="$work/tmp" VORLGL_POWER_SUPPLY_DIR="$power" "$no_bus" $(hud_env "$dir") \
      "$@" >"$work/x11.out" 2>&1 &
    pid=$!
    pids+=("$pid")
    sleep "$warmup"
    if [ "$cover" = cover ]; then
      DISPLAY=$xvfb_display xmessage -geometry "${w}x${h}+0+0" -center covered &
      cover_pid=$!
      pids+=("$cover_pid")
      sleep 1
    fi
    measure "X11 $name" "$pid" "$dir"
    stop "$pid"
    [ -z "$cover_pid" ] || stop "$cover_pid"
  }
  x11 "saver visible" "$work/mains" no "$saver"
  x11 "saver -delay 0 (unpaced)" "$work/mains" no "$saver" -delay 0
  x11 "saver hidden (covered)" "$work/mains" cover "$saver"
  x11 "saver on battery" "$work/battery" no "$saver"
  x11 "flurry --root" "$work/mains" no "$hacks/flurry" --root
  x11 "glplanet --root" "$work/mains" no "$hacks/glplanet" --root

  # wayland NAME IDLE-SECONDS: the saver under weston; asleep when the idle time is short
  wayland() {
    local name=$1 idle=$2 dir run=$work/run-$RANDOM weston_pid pid
    mkdir -p "$run"; chmod 700 "$run"; [ ${#as_user[@]} -eq 0 ] || chown nobody "$run"
    printf '[core]\nidle-time=%s\n[shell]\nlocking=false\n' "$idle" >"$work/weston.ini"
    chmod 644 "$work/weston.ini"
    "${as_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" DISPLAY="$xvfb_display" weston \
      --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --width="$w" --height="$h" \
      --socket=wayland-bench >"$work/weston.log" 2>&1 &
    weston_pid=$!
    pids+=("$weston_pid")
    for _ in $(seq 100); do [ -S "$run/wayland-bench" ] && break; sleep 0.1; done
    dir=$(hud "$name")
    # shellcheck disable=SC2046 # hud_env gives three words
    "${as_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-bench \
      TMPDIR="$work/tmp" VORLGL_POWER_SUPPLY_DIR="$work/mains" "$no_bus" $(hud_env "$dir") "$saver" --wayland \
      >"$work/wayland.out" 2>&1 &
    pid=$!
    pids+=("$pid")
    # weston's own X11 window counts as input for it only through the pointer: wake it for the start.
    DISPLAY=$xvfb_display xdotool mousemove 10 10 mousemove 20 20
    sleep "$warmup"
    [ "$idle" -ge 600 ] || sleep "$((idle + 2))"
    measure "Wayland $name" "$pid" "$dir"
    stop "$pid"
    stop "$weston_pid"
  }
  wayland "saver visible (weston)" 600
  wayland "saver, outputs off (weston asleep)" 2
  stop "$xvfb_pid"
done
