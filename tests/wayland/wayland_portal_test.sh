#!/usr/bin/env bash
# The desktop picture through the desktop portal, as on GNOME and KDE Wayland sessions, against the
# real services: headless sway, a private D-Bus session bus, Debian's xdg-desktop-portal with its
# wlroots backend (which implements Screenshot by running grim; it needs PipeWire and, to be offered
# at all, an Access backend: GTK's). sway offers screencopy too, so the saver is made to take the
# portal's path with VORLGL_WAYLAND_CAPTURE=portal. Checks that the desktop appears upright on the
# quad with nothing on standard error; that the portal's file is gone afterwards and nothing else
# is; that a portal which does not answer (its process stopped) and a bus without a portal each give
# the placeholder with exactly one line saying why.
# sway refuses to run as root: as root the test runs everything as the user nobody.
# Usage: wayland_portal_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

portal=/usr/libexec/xdg-desktop-portal
. "${0%/*}/sway_session.sh" "$1"
require_tools sway grim wtype setpriv dbus-daemon pipewire gdbus $portal /usr/libexec/xdg-desktop-portal-wlr \
  /usr/libexec/xdg-desktop-portal-gtk
# The wlroots backend always writes its screenshot to this file.
portal_file=/tmp/out.png
if [ -e $portal_file ] || [ -L $portal_file ]; then
  skip "$portal_file exists, and the wlroots portal backend writes its screenshots there"
fi

make_work portal-test home/Pictures
# As the X11 tests and the saver's own Wayland test: on a smaller screen the quad fills it.
width=1280 height=1024
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
chmod 644 "$work/desktop.png"
cat > "$work/sway.conf" <<EOF
output * resolution ${width}x${height} bg $work/desktop.png stretch
EOF

# Everything of the session sees the same environment: the bus passes it on to what it activates.
bus="unix:path=$work/run/bus"
session_env TMPDIR="$work/tmp" HOME="$work/home" XDG_CURRENT_DESKTOP=sway NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS="$bus"
pids=()
saver_pid=
stopped_pid=
keep=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  [ -z "$stopped_pid" ] || kill -CONT "$stopped_pid" 2>/dev/null
  # The bus last but one: the services it started leave with it; the compositor last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  # A file the portal wrote for a saver that failed is the test's to remove, if it is the user's.
  [ ! -f $portal_file ] || [ "$(stat -c %U $portal_file)" != "$session_user" ] || rm -f $portal_file
  rm -rf "$work"
  [ -z "$keep" ] || rm -f "$keep"
}
trap cleanup EXIT

"${as_user[@]}" "${env_vars[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for_sway
env_vars+=(WAYLAND_DISPLAY="$socket")
user() { "${as_user[@]}" "${env_vars[@]}" "$@"; }
# Started in the background without the function, so that $! is the program itself.
"${as_user[@]}" "${env_vars[@]}" pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
"${as_user[@]}" "${env_vars[@]}" dbus-daemon --session --address="$bus" --nofork >"$work/bus.log" 2>&1 &
pids+=($!)
# A second bus on which no portal can be started: no service folders at all.
sed -e "s|<listen>.*</listen>|<listen>unix:path=$work/run/bare-bus</listen>|" -e '/<standard_session_servicedirs/d' \
  /usr/share/dbus-1/session.conf > "$work/bare-bus.conf"
chmod 644 "$work/bare-bus.conf"
"${as_user[@]}" "${env_vars[@]}" dbus-daemon --config-file="$work/bare-bus.conf" --nofork >"$work/bare-bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -S "$work/run/bus" ] && [ -S "$work/run/bare-bus" ] && [ -S "$work/run/pipewire-0" ] && break
  sleep 0.1
done
[ -S "$work/run/bus" ] && [ -S "$work/run/bare-bus" ] || skip "the private buses did not start"
[ -S "$work/run/pipewire-0" ] || { tail -3 "$work/pipewire.log"; skip "PipeWire did not start"; }

# A pointer and a keyboard, as the saver meets them on a desktop.
start_seat $width $height $((width - 40)) 20

shot() { user grim -t ppm - > "$work/$1.ppm"; }
# The files of the session's user that the saver could reach and must leave: its home, /tmp's top.
snapshot() {
  { find "$work/home" -printf '%p %s\n'; find /tmp -maxdepth 1 -user "$session_user" -printf '%p %s\n'; } | sort
}
echo "a picture of the user's own" > "$work/home/Pictures/Screenshot.png"
keep=$(mktemp /tmp/vorlgl-portal-keep-XXXXXX.png)
echo "another picture of the user's own" > "$keep"
[ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home/Pictures/Screenshot.png" "$keep"

# The portal and its backends start on the first call; a saver on an idle desktop finds them
# running. Without Screenshot here (no Access backend, say) there is nothing to test.
if ! user gdbus call --session --timeout 30 --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Introspectable.Introspect |
    grep -q 'interface name="org.freedesktop.portal.Screenshot"'; then
  tail -5 "$work/bus.log"; skip "the desktop portal offers no Screenshot here"
fi
# Shows that the saver asks the portal, and that the answer reaches it.
"${as_user[@]}" "${env_vars[@]}" dbus-monitor --address "$bus" "interface='org.freedesktop.portal.Screenshot'" \
  "interface='org.freedesktop.portal.Request'" >"$work/monitor.log" 2>&1 &
pids+=($!)
sleep 1
shot desktop
is red desktop 100 80 && is green desktop $((width - 100)) 80 || skip "the desktop picture did not show"

# run_saver BUS: starts the saver on BUS, waits until it covers the output and its first frame is
# drawn (the quad is where the desktop or the placeholder shows), then a little for the fire.
run_saver() {
  "${as_user[@]}" "${env_vars[@]}" DBUS_SESSION_BUS_ADDRESS="$1" VORLGL_WAYLAND_CAPTURE=portal "$saver" \
    >"$work/saver.out" 2>&1 &
  saver_pid=$!
  for _ in $(seq 150); do
    shot now
    is dark now 5 5 >/dev/null && ! is dark now $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null && break
    kill -0 $saver_pid 2>/dev/null || break
    sleep 0.2
  done
  kill -0 $saver_pid 2>/dev/null || { fail "the saver ended early: $(cat "$work/saver.out")"; saver_pid=; return 1; }
  sleep 1
  shot saver
}
stop_saver() {
  [ -n "$saver_pid" ] || return 0
  end_saver
  local left; left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
}
placeholder_with_line() { # EXPECTED_LINE
  is dark saver 5 5 || fail "the saver does not cover the output"
  if is red saver $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null ||
     is green saver $((width * 84 / 100)) $((height * 16 / 100)) >/dev/null; then
    fail "the desktop shows on the quad, not the placeholder"
  fi
  is light saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "the placeholder does not show"
  [ "$(cat "$work/saver.out")" = "$1" ] || fail "it wrote: $(cat "$work/saver.out")"
}

before=$(snapshot)
echo "== the desktop through the portal, upright on the quad; the portal's file goes, nothing else"
if run_saver "$bus"; then
  grep -q "member=Screenshot" "$work/monitor.log" || fail "the saver did not call the portal"
  grep -q "member=Response" "$work/monitor.log" || fail "the portal did not answer"
  is dark saver 5 5 && is dark saver $((width - 6)) 5 || fail "the frame around the quad is not black"
  is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no red top left on the quad"
  is green saver $((width * 84 / 100)) $((height * 16 / 100)) || fail "no green top right on the quad"
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
  [ ! -e $portal_file ] || fail "the portal's screenshot $portal_file is still there"
  stop_saver
fi
after=$(snapshot)
[ "$before" = "$after" ] || fail "files changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"

echo "== a portal that does not answer: the placeholder and one line, within the time limit"
portal_pid=$(user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.portal.Desktop |
  grep -oE '[0-9]+' | tail -1)
if [ -n "$portal_pid" ] && kill -STOP "$portal_pid" 2>/dev/null; then
  stopped_pid=$portal_pid
  started=$(date +%s)
  if run_saver "$bus"; then
    placeholder_with_line "vorlgl: The desktop portal gave no screenshot (no answer within 5 s: it may be asking the user for permission): the saver shows its own picture instead of the desktop"
    stop_saver
  fi
  elapsed=$(($(date +%s) - started))
  kill -CONT "$portal_pid"; stopped_pid=
  [ $elapsed -ge 5 ] || fail "the placeholder came after $elapsed s, before the portal's time was up"
else
  fail "the portal is not running"
fi
# What the portal did once it ran again, for the request already given up, is not the saver's.
sleep 1
[ ! -f $portal_file ] || [ "$(stat -c %U $portal_file)" != "$session_user" ] || rm -f $portal_file

echo "== no portal on the bus: the placeholder and one line"
if run_saver "unix:path=$work/run/bare-bus"; then
  placeholder_with_line "vorlgl: The desktop portal gave no screenshot (no desktop portal on the session bus): the saver shows its own picture instead of the desktop"
  stop_saver
fi

[ "$(cat "$work/home/Pictures/Screenshot.png")" = "a picture of the user's own" ] || fail "the user's picture changed"
[ -f "$keep" ] || fail "$keep is gone"
[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; tail -3 "$work/bus.log"; }
[ $failures -eq 0 ]
