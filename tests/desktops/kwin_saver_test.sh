#!/usr/bin/env bash
# The saver under KDE Plasma's compositor as a user meets it: Debian's KWin (kwin_wayland --virtual),
# a private session bus with the desktop portal and its KDE backend, and the saver installed with
# `cmake --install` together with its desktop file. On the desktop a full-screen window of four
# coloured quadrants. Checks, each time that the saver covers the whole output and shows the desktop
# upright on the quad with nothing on standard error:
#  - where the user has no Pictures folder, KDE's portal answers "cancelled" (it saves screenshots
#    there and does not make the folder): the installed saver takes the picture from KWin's
#    ScreenShot2, after the portal; a character key ends it with status 0, nothing left behind;
#  - the same program at a path that no desktop file names gets nothing from KWin (the grant is the
#    desktop file's, not the test's): the placeholder, and one line saying why;
#  - with a Pictures folder the portal's own answer is taken, KWin is not asked, and the portal's
#    file is gone afterwards.
# KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 only opens KWin's restricted Wayland globals (the fake input
# that types the keys: KWin has no virtual keyboard); ScreenShot2's own check has another switch,
# which stays off. /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that a sandbox
# may refuse: a plain copy of it runs. KWin refuses root: as root everything runs as the user nobody.
# Usage: kwin_saver_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

portal=/usr/libexec/xdg-desktop-portal
kde_portal=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
. "${0%/*}/../wayland/sway_session.sh" "$1"
require_tools setpriv dbus-daemon dbus-monitor dbus-update-activation-environment gdbus kwin_wayland $portal $kde_portal
kwin_client=$build/tests/kwin_test_client
[ -x "$kwin_client" ] || skip "kwin_test_client was not built (plasma-wayland-protocols is missing; scripts/deps.sh installs it)"

make_work kwin-test home
width=1280 height=1024
mkdir -m 755 -p "$work/bin"
cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"
if ! "${as_user[@]}" test -x "$kwin_client"; then
  cp "$kwin_client" "$work/bin/" && kwin_client=$work/bin/kwin_test_client
fi
# KWin compares a desktop file's Exec with the caller's /proc/PID/exe, a path without symbolic links.
kwin_client=$(readlink -f "$kwin_client")
prefix=$(readlink -f "$work")/prefix
# The saver as `cmake --install` puts it, with its desktop file, under a prefix of the test's own.
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
installed=$prefix/libexec/xscreensaver/vorlgl
grep -qx "Exec=$installed" "$prefix/share/applications/vorlgl.desktop" ||
  { echo "FAIL: the installed desktop file does not name $installed"; exit 1; }
# The screenshot tool's grant, as KWin wants it: a desktop file whose Exec is the tool itself.
mkdir -p "$work/tools/applications"
cat > "$work/tools/applications/vorlgl-kwin-test-client.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=vorlgl KWin test client
Exec=$kwin_client
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
EOF
# The same program where no desktop file names it.
cp "$installed" "$work/bin/vorlgl-unlisted"
chmod -R a+rX "$prefix" "$work/tools" "$work/bin"

bus="unix:path=$work/run/bus"
session_env TMPDIR="$work/tmp" HOME="$work/home" XDG_CURRENT_DESKTOP=KDE NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS="$bus" XDG_DATA_DIRS="$prefix/share:$work/tools:/usr/share"
pids=()
saver_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  # The clients first, then the bus (the services it started leave with it), the compositor last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  # The document portal, started by the desktop portal, mounts its folder in the runtime folder.
  ! mountpoint -q "$work/run/doc" 2>/dev/null || fusermount3 -u "$work/run/doc" 2>/dev/null || umount -l "$work/run/doc"
  rm -rf "$work"
}
trap cleanup EXIT
user() { "${as_user[@]}" "${env_vars[@]}" "$@"; }

"${as_user[@]}" "${env_vars[@]}" dbus-daemon --session --address="$bus" --nofork >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/run/bus" ] && break; sleep 0.1; done
[ -S "$work/run/bus" ] || skip "the private session bus did not start"
"${as_user[@]}" "${env_vars[@]}" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$work/bin/kwin_wayland" --virtual --no-lockscreen \
  --socket kwin-test --width $width --height $height >"$work/kwin.log" 2>&1 &
pids+=($!)
for _ in $(seq $((100 * slow))); do [ -S "$work/run/kwin-test" ] && break; sleep 0.1; done
[ -S "$work/run/kwin-test" ] || { tail -5 "$work/kwin.log"; skip "kwin_wayland --virtual did not start"; }
env_vars+=(WAYLAND_DISPLAY=kwin-test)
# What the bus starts (the portal and its KDE backend) runs on this KWin, as in a Plasma session.
user dbus-update-activation-environment WAYLAND_DISPLAY=kwin-test QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=KDE
# A keyboard on the seat the whole time, and the desktop's content.
"${as_user[@]}" "${env_vars[@]}" "$kwin_client" keys >"$work/keyboard.log" 2>&1 &
pids+=($!)
"${as_user[@]}" "${env_vars[@]}" "$client" window >"$work/window.log" 2>&1 &
pids+=($!)

shot() { user "$kwin_client" shot - 0 0 $width $height >"$work/$1.ppm"; }
for _ in $(seq $((50 * slow))); do
  shot desktop 2>"$work/shot.log" && is red desktop $((width / 6)) $((height / 6)) >/dev/null && break
  sleep 0.2
done
[ -s "$work/desktop.ppm" ] || { cat "$work/shot.log"; echo "FAIL: KWin gave the test's own client no screenshot"; exit 1; }
is red desktop $((width / 6)) $((height / 6)) && is green desktop $((width * 5 / 6)) $((height / 6)) ||
  { tail -3 "$work/window.log"; echo "FAIL: the quadrants window does not show"; exit 1; }

# The portal and its backend start on the first call; a saver on an idle desktop finds them running.
if ! user gdbus call --session --timeout 30 --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Introspectable.Introspect |
    grep -q 'interface name="org.freedesktop.portal.Screenshot"'; then
  tail -5 "$work/bus.log"; skip "the desktop portal offers no Screenshot here"
fi
# Everything on the bus: who asked whom, and whose permission KWin looked up.
"${as_user[@]}" "${env_vars[@]}" dbus-monitor --address "$bus" >"$work/monitor.log" 2>&1 &
pids+=($!)
kwin_name=$(user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetNameOwner org.kde.KWin.ScreenShot2 | grep -oE ':[0-9.]+')
[ -n "$kwin_name" ] || { echo "FAIL: KWin offers no org.kde.KWin.ScreenShot2"; exit 1; }
sleep 1
# asked_kwin: KWin looked up the running saver's process to check its grant, which it does for each
# ScreenShot2 call (the bus's answer to KWin names the process).
asked_kwin() {
  grep -a -A1 -E "^method return .* destination=$kwin_name serial=[0-9]+ reply_serial=" "$work/monitor.log" |
    grep -qx "   uint32 $saver_pid"
}
# portal_answered CODE: the portal's Response to a request of the saver carried CODE.
portal_answered() {
  grep -a -A1 -E "^signal .* path=/org/freedesktop/portal/desktop/request/.*/vorlgl_[0-9a-f]+; interface=org.freedesktop.portal.Request; member=Response" \
    "$work/monitor.log" | grep -aqx "   uint32 $1"
}

# run_saver PROGRAM: starts it, waits until it covers the output and its first frame shows on the
# quad (the desktop or the placeholder), then a little for the fire; its screenshot is saver.ppm.
run_saver() {
  local started; started=$(date +%s%N)
  "${as_user[@]}" "${env_vars[@]}" "$1" >"$work/saver.out" 2>&1 &
  saver_pid=$!
  local deadline=$((SECONDS + 60 * slow))
  while [ $SECONDS -lt $deadline ]; do
    shot now 2>/dev/null && is dark now 5 5 >/dev/null && ! is dark now $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null && break
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.2
  done
  kill -0 $saver_pid 2>/dev/null || { fail "the saver ended early: $(cat "$work/saver.out")"; saver_pid=; return 1; }
  echo "  (covered, the quad drawn, $(( ($(date +%s%N) - started) / 1000000 )) ms after the start)"
  sleep 1
  shot saver
}
ends_within() { # MS: the saver ends within MS milliseconds (scaled by $slow); its status in $status
  for _ in $(seq $(($1 * slow / 100))); do kill -0 $saver_pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $saver_pid 2>/dev/null; then end_saver; status=killed; return 1; fi
  wait $saver_pid; status=$?; saver_pid=
}
private_folder_gone() {
  local left; left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
}
# covers_output: nothing of the desktop shows in the corners: black above the quad, black or fire
# below it (the flames reach the bottom corners).
covers_output() {
  is dark saver 5 5 && is dark saver $((width - 6)) 5 || { fail "the saver does not cover the top of the output"; return 1; }
  local corner
  for corner in "0 0" "$((width - 8)) 0" "0 $((height - 8))" "$((width - 8)) $((height - 8))"; do
    # shellcheck disable=SC2086
    "$client" same "$work/desktop.ppm" "$work/saver.ppm" $corner 8 8
    [ $? -eq 1 ] || { fail "the desktop shows in the corner at $corner"; return 1; }
  done
}

echo "== no Pictures folder: the portal answers cancelled, ScreenShot2 gives the picture; a key ends it"
if run_saver "$installed"; then
  covers_output
  is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no red top left on the quad"
  is green saver $((width * 84 / 100)) $((height * 16 / 100)) || fail "no green top right on the quad"
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  portal_answered 1 || fail "the portal did not answer the saver \"cancelled\""
  asked_kwin || fail "the saver did not call ScreenShot2"
  user "$kwin_client" keys 30 # KEY_A
  if ends_within 3000; then
    [ "$status" -eq 0 ] || fail "a key ended it with status $status"
  else
    fail "a key did not end the saver"
  fi
fi
end_saver
private_folder_gone

echo "== the same program where no desktop file names it: no grant, the placeholder and one line"
if run_saver "$work/bin/vorlgl-unlisted"; then
  covers_output
  if is red saver $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null; then
    fail "the desktop shows on the quad without the desktop file's grant"
  fi
  is light saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "the placeholder does not show"
  expected="vorlgl: The Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1), the desktop portal gave no screenshot (the request was cancelled), nor did KWin's org.kde.KWin.ScreenShot2 (KWin allows it only to programs whose installed desktop file names org.kde.KWin.ScreenShot2, and finds none for this program): the saver shows its own picture instead of the desktop"
  [ "$(cat "$work/saver.out")" = "$expected" ] || fail "it wrote: $(cat "$work/saver.out")"
  kill -TERM $saver_pid
  if ends_within 3000; then
    [ "$status" -eq $((128 + 15)) ] || fail "SIGTERM ended it with status $status"
  else
    fail "SIGTERM did not end the saver"
  fi
fi
end_saver
private_folder_gone

echo "== with a Pictures folder: the portal's picture, KWin not asked, the portal's file gone"
mkdir -m 700 "$work/home/Pictures"
[ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home/Pictures"
: >"$work/monitor.log"
if run_saver "$installed"; then
  covers_output
  is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no red top left on the quad"
  is green saver $((width * 84 / 100)) $((height * 16 / 100)) || fail "no green top right on the quad"
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  portal_answered 0 || fail "the portal did not answer the saver with its picture"
  ! asked_kwin || fail "the saver called ScreenShot2 though the portal gave the picture"
  [ -z "$(ls -A "$work/home/Pictures")" ] || fail "left in ~/Pictures: $(ls -A "$work/home/Pictures")"
  user "$kwin_client" keys 30
  if ends_within 3000; then
    [ "$status" -eq 0 ] || fail "a key ended it with status $status"
  else
    fail "a key did not end the saver"
  fi
fi
end_saver
private_folder_gone

[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; tail -5 "$work/kwin.log"; }
[ $failures -eq 0 ]
