#!/usr/bin/env bash
# CPU use of hacks run by Debian's real XScreenSaver daemon, side by side: for each hack in turn, a
# private Xvfb, the daemon started as an unprivileged user with a ~/.xscreensaver whose only program
# is that hack, `xscreensaver-command -activate`, then the hack's CPU time (utime + stime of
# /proc/PID/stat, its threads included) over the measured seconds, and its frame rate from Mesa's
# per-swap HUD dump over the same seconds.
#
# Usage: bench/daemon_cpu.sh [OPTIONS] [HACK-COMMAND...]   (as root: it creates the user)
#   HACK-COMMAND          a hack with its arguments, one quoted word each (default: "build/app/vorlgl
#                         --root" "flurry --root" "glplanet --root"); a bare name is looked up in
#                         /usr/libexec/xscreensaver
#   --seconds N           seconds measured (default 20)
#   --warmup N            seconds after the hack starts left out (default 5)
#   --size WxH            the screen (default 1280x1024)
#   --user NAME           the unprivileged user (default vorlglbench, created when missing)
#   --renice N            once the hack runs, set every thread of it to nice N (the daemon starts
#                         hacks at nice 10, which on a machine busy with other work starves them all
#                         alike; the same N for every hack, and for the X server, keeps the
#                         comparison fair)
# Needs the packages xscreensaver and xscreensaver-gl (flurry, glplanet). Takes about 30 s per hack.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/xvfb.sh"
seconds=20
warmup=5
size=1280x1024
user=vorlglbench
renice_to=""
hacks=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    --renice) renice_to=$2; shift 2 ;;
    -h | --help) sed -n '/^# Usage:/,/^# Needs/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) hacks+=("$1"); shift ;;
  esac
done
[ ${#hacks[@]} -gt 0 ] || hacks=("$root/build/app/vorlgl --root" "flurry --root" "glplanet --root")
[ "$(id -u)" -eq 0 ] || { echo "daemon_cpu: run as root (the daemon refuses root, so it makes a user)" >&2; exit 1; }
command -v xscreensaver >/dev/null || { echo "daemon_cpu: the xscreensaver package is missing" >&2; exit 1; }
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)

work=$(mktemp -d /tmp/daemon_cpu.XXXXXX)
chmod 755 "$work"
xvfb_pid=""
daemon_pid=""
cleanup() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # utime + stime, every thread

echo "Xvfb $size, ${warmup} s warm-up, ${seconds} s measured, hacks at nice ${renice_to:-10, as the daemon sets};" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %8s %8s\n' "hack" "CPU %" "fps"
for hack in "${hacks[@]}"; do
  read -r program args <<<"$hack"
  [[ $program == */* ]] || program=/usr/libexec/xscreensaver/$program
  # The user must be able to run it: a copy in the scratch folder.
  cp "$program" "$work/"
  program=$work/$(basename "$program")
  chmod 755 "$program"
  name=$(basename "$program")

  start_xvfb "$work/xvfb.log" -screen 0 "${size}x24" -nolisten tcp -ac +extension GLX || exit 1
  num=${xvfb_display#:}

  hud=$work/hud-$name
  rm -rf "$hud"
  mkdir -p "$hud"
  chown "$user" "$hud"
  cat >"$home/.xscreensaver" <<EOF
mode: one
selected: 0
timeout: 0:30:00
lock: False
splash: False
fade: False
unfade: False
grabDesktopImages: False
programs: GL: $program $args \\n
EOF
  chown "$user" "$home/.xscreensaver"
  su -s /bin/sh "$user" -c "cd && DISPLAY=:$num GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 \
    GALLIUM_HUD_DUMP_DIR=$hud exec xscreensaver -no-splash" >"$work/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 1 100); do
    su -s /bin/sh "$user" -c "DISPLAY=:$num xscreensaver-command -time" >/dev/null 2>&1 && break
    sleep 0.2
  done
  su -s /bin/sh "$user" -c "DISPLAY=:$num xscreensaver-command -activate" >/dev/null
  pid=""
  for _ in $(seq 1 100); do
    pid=$(pgrep -u "$user" -f "^$program" | head -1 || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then
    printf '%-40s %8s %8s\n' "$name $args" "-" "-"
    cat "$work/daemon.log" >&2
  else
    sleep 1
    if [ -n "$renice_to" ]; then
      # The X server draws what the hack swaps: it gets the same priority.
      for task in /proc/"$pid"/task/* /proc/"$xvfb_pid"/task/*; do
        renice -n "$renice_to" -p "$(basename "$task")" >/dev/null
      done
    fi
    sleep "$warmup"
    frames_before=$(wc -l <"$hud/fps" 2>/dev/null || echo 0)
    before=$(cpu_ticks "$pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    frames_after=$(wc -l <"$hud/fps" 2>/dev/null || echo 0)
    end=$(date +%s.%N)
    awk -v n="$name $args" -v t="$((after - before))" -v hz="$ticks" -v f="$((frames_after - frames_before))" \
      -v s="$start" -v e="$end" 'BEGIN { printf "%-40s %8.0f %8.1f\n", n, 100 * t / hz / (e - s), f / (e - s) }'
  fi
  su -s /bin/sh "$user" -c "DISPLAY=:$num xscreensaver-command -exit" >/dev/null 2>&1 || true
  wait "$daemon_pid" 2>/dev/null || true
  daemon_pid=""
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
