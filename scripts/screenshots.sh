#!/usr/bin/env bash
# Remakes the README's pictures under docs/, each scaled down and optimised:
#   docs/vorlgl-desktop.png   the saver on the sample desktop, from scripts/run.sh's private display
#                             (640 pixels wide);
#   docs/vorlgl-settings.png  XScreenSaver's settings window with the hack selected and running in
#                             its preview (640 pixels wide);
#   docs/vorlgl-3840x2160-96dpi.png, docs/vorlgl-3840x2160-192dpi.png
#                             the saver on a 3840x2160 sample desktop without a declared resolution
#                             and with `Xft.dpi: 192` set through xrdb (960 pixels wide, a quarter of
#                             the screen's width).
# For the second, XScreenSaver's daemon and xscreensaver-settings (which refuses root) run as an
# unprivileged user made for the purpose (and removed again) on a private Xvfb, and the build's
# staged install is laid over /usr/libexec/xscreensaver and /usr/share/xscreensaver/config inside a
# private mount namespace, so nothing on the system changes. Needs root.
# Usage: scripts/screenshots.sh [desktop|settings|hidpi]   (all three by default)
set -euo pipefail
which=${1:-all}
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "screenshots.sh needs root (a user for the settings app, mounts)" >&2; exit 1; }
scripts/deps.sh
missing=()
for p in imagemagick optipng x11-xserver-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

shrink() { # SOURCE.png TARGET.png [WIDTH]: scale to WIDTH (640) pixels wide, drop metadata, optimise
  convert "$1" -resize "${3:-640}x" -strip "$2"
  optipng -quiet -o5 "$2"
  echo "$2: $(identify -format '%wx%h' "$2"), $(stat -c %s "$2") bytes"
}
mkdir -p docs

# --- The saver on the sample desktop --------------------------------------------------------------
if [ "$which" = all ] || [ "$which" = desktop ]; then
  # Ten seconds rather than three: on a busy machine the saver may still be starting at three.
  env -u DISPLAY VORLGL_DEMO_WAIT=10 scripts/run.sh
  shrink build/vorlgl-screenshot.png docs/vorlgl-desktop.png
fi

# --- A 3840x2160 screen, without and with a declared 192 dpi -----------------------------------------
if [ "$which" = all ] || [ "$which" = hidpi ]; then
  cmake --build build -j "$(nproc)" --target vorlgl demo_display >/dev/null
  for dpi in 96 192; do
    shot=build/vorlgl-3840x2160-${dpi}dpi.png
    # The resource is set the way the README tells a user to, on a fresh server each time; 96 dpi
    # is the server without it. A 4K start takes longer: twenty seconds before the picture.
    env -u DISPLAY VORLGL_DEMO_WAIT=20 scripts/with-display.sh --size 3840x2160 bash -c '
      if [ "$1" != 96 ]; then echo "Xft.dpi: $1" | xrdb -merge; fi
      exec scripts/demo.sh build "$2"' sh "$dpi" "$PWD/$shot"
    shrink "$shot" "docs/vorlgl-3840x2160-${dpi}dpi.png" 960
  done
fi
[ "$which" = all ] || [ "$which" = settings ] || exit 0

# --- The hack in the settings app's preview -------------------------------------------------------
user=vorlgl-shots
scratch=$(mktemp -d)
made_user=0
cleanup() {
  if [ "$made_user" -ne 0 ]; then
    for _ in $(seq 1 20); do userdel "$user" 2>/dev/null && break; sleep 0.5; done
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
if ! id "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir "$scratch/home" --shell /bin/sh "$user"
  made_user=1
fi
DESTDIR="$scratch/stage" cmake --install build --prefix /usr >/dev/null
home=$scratch/home
mkdir -p "$home"
# The stock list of hacks with ours added at the end, selected.
stock=$(awk '/^\*programs:/ { on = 1; next } on { print; if ($0 !~ /\\$/) exit }' /etc/X11/app-defaults/XScreenSaver)
count=$(printf '%s\n' "$stock" | grep -c .)
{
  printf 'mode:\t\tone\nselected:\t%d\nprograms:\t\t\\\n' "$count"
  printf '%s\\\n' "${stock%\\n}\n"
  printf '  GL: \t\tvorlgl --root\t\t\\n\n'
} >"$home/.xscreensaver"
chown -R "$user:" "$home"
chmod 755 "$scratch"

# Runs the daemon and the settings app as the user, waits for the preview, takes the settings window.
settings_shot() {
  local out=$1 log=$scratch/settings.log
  unshare -m --propagation private sh -c '
    stage=$1 user=$2 home=$3
    for dir in /usr/libexec/xscreensaver /usr/share/xscreensaver/config; do
      mount -t overlay overlay -o "lowerdir=$stage$dir:$dir" "$dir"
    done
    exec runuser -u "$user" -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
      sh -c "xscreensaver --no-splash & sleep 2; exec xscreensaver-settings --debug"
  ' sh "$scratch/stage" "$user" "$scratch/home" >"$log" 2>&1 &
  local window=""
  for _ in $(seq 1 300); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"XScreenSaver Settings"/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    cat "$log" >&2
    xwininfo -root -tree | head -30 >&2
    echo "the settings window did not appear" >&2
    return 1
  fi
  sleep 8 # the preview starts the hack once the window is up; let it draw a few seconds
  pgrep -u "$user" -x vorlgl >/dev/null || { cat "$log" >&2; echo "vorlgl is not running in the preview" >&2; return 1; }
  import -window "$window" "$out"
}
# Ends what the user made for the pictures runs: the daemon, the settings app and its preview hack
# (which outlives the settings app), each by its pid.
end_user_processes() {
  runuser -u "$user" -- env HOME="$scratch/home" xscreensaver-command -exit >/dev/null 2>&1 || true
  local pid
  for _ in $(seq 1 30); do
    pgrep -u "$user" >/dev/null || return 0
    for pid in $(pgrep -u "$user"); do kill "$pid" 2>/dev/null || true; done
    sleep 0.2
  done
  ps -u "$user" -o pid=,args= >&2
  echo "these processes of $user did not end" >&2
  return 1
}
scripts/with-display.sh --size 1280x1024 bash -c \
  "$(declare -f settings_shot end_user_processes); user=$user scratch=$scratch;
   settings_shot \"\$1\" && end_user_processes || { end_user_processes; exit 1; }" sh "$scratch/settings.png"
shrink "$scratch/settings.png" docs/vorlgl-settings.png
