#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Usage: deps.sh [--fuzz]   (--fuzz adds clang 14 and its libFuzzer runtime, for scripts/fuzz.sh)
set -euo pipefail

packages=(
  cmake make ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils
  libgl1 libgl1-mesa-dri libglx-mesa0 libglu1-mesa libgl-dev libglu1-mesa-dev mesa-common-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxtst-dev
  # The idle waiter: the X server's idle counter (MIT-SCREEN-SAVER); KDE's idle protocol comes with
  # plasma-wayland-protocols (below).
  libxss-dev
  # The monitor tests lay out monitors with xrandr --setmonitor, and run one under mutter as the
  # X11 window manager.
  x11-xserver-utils mutter
  libjpeg62-turbo-dev libpng-dev
  # Wayland: the client library, EGL, keymaps, the protocol descriptions (the wlroots ones ship
  # inside the Rust crate's package) and, for the tests, a headless compositor with its tools.
  libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev libxkbcommon-dev
  libegl-dev libegl1 libegl-mesa0 libopengl0 sway grim wtype weston
  # weston asleep: its X11 backend in a private Xvfb, woken by pointer motion; its screenshots
  # (PNG) read as PPM.
  xdotool netpbm
  # The OpenGL calls of the saver on X11 and on Wayland, recorded for the comparison test.
  apitrace apitrace-tracers
  # The desktop portal's screenshot: libdbus-1's headers, and for its test a session bus with the
  # portal and its wlroots backend (which needs PipeWire running and an Access backend, GTK's).
  libdbus-1-dev dbus-daemon xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire-bin
  libxml2-utils groff-base xscreensaver
  # GNOME as its users run it, headless for the desktop tests: the shell, the portal's GNOME backend,
  # the permission store, gsettings and gdbus, dconf for the wallpaper.
  gnome-shell xdg-desktop-portal-gnome libglib2.0-bin dconf-service dconf-gsettings-backend
  # KDE Plasma's compositor and its portal backend (which needs Qt's Wayland platform and Plasma's
  # QML modules), the fake-input protocol description the KWin test's client is built from, and
  # the desktop-file check of the install test.
  kwin-wayland xdg-desktop-portal-kde plasma-workspace qtwayland5 plasma-wayland-protocols desktop-file-utils
  # -idle under GNOME with its session manager (gnome-session-binary, gnome-session-inhibit).
  gnome-session-bin
  # The formatting check (clang-format 14, the version the .clang-format is written for).
  clang-format-14
  # Every stock settings file: the install test holds its schema to them (a few MB together).
  xscreensaver-data xscreensaver-data-extra xscreensaver-gl xscreensaver-gl-extra
)
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang-14 libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
