#!/usr/bin/env bash
# The saver under GNOME as its users run it: headless gnome-shell with Debian's desktop portal and
# its GNOME backend, the permission store, a desktop of four coloured quadrants as the wallpaper.
# With the screenshot permission stored as "yes" the desktop shows upright on the quad, nothing is
# written and no file is left; a key typed through mutter's remote desktop ends the saver with
# status 0. Without a "yes" (never answered, or "no") the saver does not ask the portal: the
# placeholder covers the screen within a second (the time is printed; the check allows a busy machine
# twice that), one line says how to allow screenshots, no dialog shows (the portal's Screenshot is not
# called, the shell's Access dialog not asked for) and a click in the middle, where the dialog would
# take it, ends the saver. With "yes" and a portal that does not answer, the placeholder still covers
# the screen within a second. vorlgl -allow-desktop-capture lets the portal ask; the answer typed
# into the shell's dialog is stored ("Allow": exit 0 and "yes"; Escape: exit 1 and "no"), and a
# stored "no" is asked again.
# gnome-shell runs as the user nobody when the test runs as root.
# Usage: gnome_capture_test.sh BUILD_DIR     (exit 77: skipped, with the reason)
set -uo pipefail

. "${0%/*}/gnome_session.sh" "$1"
make_work gnome-capture
width=$gnome_width height=$gnome_height
"$client" quadrants "$work/desktop.png" $width $height || { echo "FAIL: cannot paint the desktop picture"; exit 1; }
start_gnome_session
gnome_background "$work/desktop.png" || skip "cannot set the wallpaper"
saver_pid=

# The wallpaper is drawn once the shell has loaded it.
for _ in $(seq 50); do
  gnome_shot desktop && is red desktop 100 100 >/dev/null && is green desktop $((width - 100)) 100 >/dev/null && break
  sleep 0.2
done
is red desktop 100 100 && is green desktop $((width - 100)) 100 || skip "the desktop picture did not show"
gnome_start_portal

# The files of the session's user that the saver could reach and must leave: its home (but for the
# shell's cache and the databases of dconf and the permission store, which the session writes when
# it likes), where GNOME's portal saves its screenshots, and its temporary folder (TMPDIR). /tmp
# itself is not compared: other tests of the machine run as the same user at the same time.
snapshot() {
  find "$work/home" "$work/tmp" \( -path "$work/home/.cache" -o -path "$work/home/.config/dconf" -o \
    -path "$work/home/.local/share/flatpak" \) -prune -o -printf '%p %s\n' | sort
}

# start_saver: the saver started, its output in $work/saver.out, the time of its start in $started
start_saver() {
  started=$(date +%s%N)
  "${as_user[@]}" "${env_vars[@]}" "$saver" "$@" >"$work/saver.out" 2>&1 &
  saver_pid=$!
}
# wait_until_covered: polls screenshots until the saver's black frame and its quad show; $covered_ms
# is the time since the start when the screenshot that showed it was asked for
wait_until_covered() {
  covered_ms=
  local asked
  for _ in $(seq $((100 * slow))); do
    asked=$(date +%s%N)
    gnome_shot now || break
    if is dark now 5 40 >/dev/null && is dark now $((width - 6)) $((height / 2)) >/dev/null &&
       ! is dark now $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null; then
      covered_ms=$(((asked - started) / 1000000))
      return 0
    fi
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the saver did not cover the screen: $(cat "$work/saver.out")"
  return 1
}
# ends_by_key: a character key ends the saver with status 0
ends_by_key() {
  gnome_key 45
  local status=
  for _ in $(seq $((50 * slow))); do
    kill -0 "$saver_pid" 2>/dev/null || { wait "$saver_pid"; status=$?; break; }
    sleep 0.1
  done
  if [ -z "$status" ]; then
    fail "the key did not end the saver"
    end_saver
  else
    saver_pid=
    [ "$status" -eq 0 ] || fail "the saver ended with status $status after the key"
    ! grep -q Sanitizer "$work/saver.out" || fail "a sanitizer report: $(grep -m1 Sanitizer "$work/saver.out")"
  fi
  local left; left=$(ls -A "$work/tmp")
  [ -z "$left" ] || { fail "left in its temporary folder: $left"; rm -rf "${work:?}/tmp/"*; }
}

# Every call to the portal's Screenshot and to the shell's Access dialog.
gnome_user dbus-monitor --address "$gnome_bus" "interface='org.freedesktop.portal.Screenshot'" \
  "interface='org.freedesktop.impl.portal.Access'" >"$work/monitor.log" 2>&1 &
gnome_pids+=($!)
sleep 0.5
portal_calls() { grep -c -E 'member=(Screenshot|AccessDialog)' "$work/monitor.log"; }
# within_a_second: the screen was covered without a wait for the portal, which would take 5 s or
# more. On an idle machine it takes half a second to a second (printed); the limit leaves room for a
# busy one (a screenshot is asked for every poll, and the start of the saver slows down with it).
within_a_second() {
  echo "   covered after $covered_ms ms"
  [ "$covered_ms" -le $((2000 * slow)) ] || fail "the screen was covered only after $covered_ms ms"
}
# placeholder_with_line LINE: the saver covers the screen with the placeholder on its quad, no
# dialog above it, and wrote exactly LINE
placeholder_with_line() {
  gnome_shot saver || return
  is dark saver 5 40 && is dark saver $((width - 6)) 40 || fail "the frame around the quad is not black"
  # A dialog of the shell would dim the whole screen and put its box in the middle of the quad.
  is light saver $((width * 16 / 100)) $((height * 16 / 100)) && is light saver $((width * 84 / 100)) $((height * 16 / 100)) ||
    fail "the placeholder does not show, or something dims it"
  if is red saver $((width * 16 / 100)) $((height * 16 / 100)) >/dev/null; then fail "the desktop shows on the quad"; fi
  [ "$(cat "$work/saver.out")" = "$1" ] || fail "it wrote: $(cat "$work/saver.out")"
}
# ends_by_click: a click in the middle of the screen ends the saver with status 0
ends_by_click() {
  gnome_click $((width / 2)) $((height / 2))
  local status=
  for _ in $(seq $((50 * slow))); do
    kill -0 "$saver_pid" 2>/dev/null || { wait "$saver_pid"; status=$?; break; }
    sleep 0.1
  done
  if [ -z "$status" ]; then fail "the click did not end the saver"; end_saver; else saver_pid=; fi
  [ -z "$status" ] || [ "$status" -eq 0 ] || fail "the saver ended with status $status after the click"
}
not_allowed="vorlgl: Screenshots are not allowed on this desktop yet: the saver shows its own picture instead of the desktop (vorlgl -allow-desktop-capture allows them)"
refused="vorlgl: Screenshots are refused on this desktop: the saver shows its own picture instead of the desktop (vorlgl -allow-desktop-capture asks again)"

echo "== never allowed: the placeholder within a second, one line, no dialog; a click ends it"
gnome_screenshot_permission unset
calls=$(portal_calls)
start_saver
if wait_until_covered; then
  within_a_second
  sleep 1
  placeholder_with_line "$not_allowed"
  [ "$(portal_calls)" -eq "$calls" ] || fail "the portal was asked: $(grep member= "$work/monitor.log" | tail -2)"
  ends_by_click
fi
[ -z "$(gnome_screenshot_permission)" ] || fail "the permission store holds $(gnome_screenshot_permission) now"

echo "== refused: the placeholder and the line that says how to be asked again; a key ends it"
gnome_screenshot_permission no
start_saver
if wait_until_covered; then
  sleep 1
  placeholder_with_line "$refused"
  [ "$(portal_calls)" -eq "$calls" ] || fail "the portal was asked: $(grep member= "$work/monitor.log" | tail -2)"
  ends_by_key
fi

echo "== permission yes: the desktop upright on the quad, nothing written, no file left; a key ends it"
gnome_screenshot_permission yes
[ "$(gnome_screenshot_permission)" = yes ] || fail "the permission store does not hold yes"
before=$(snapshot)
start_saver
if wait_until_covered; then
  echo "   covered after $covered_ms ms"
  sleep 1
  gnome_shot saver
  is dark saver 5 40 && is dark saver $((width - 6)) 40 || fail "the frame around the quad is not black"
  is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no red top left on the quad"
  is green saver $((width * 84 / 100)) $((height * 16 / 100)) || fail "no green top right on the quad"
  bronze=$("$client" count "$work/saver.ppm" $((width / 4)) $((height * 15 / 100)) $((width / 2)) $((height * 35 / 100)) bronze)
  [ "$bronze" -gt 30 ] || fail "no textured ring or bar ($bronze bronze pixels)"
  ends_by_key
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
fi
after=$(snapshot)
[ "$before" = "$after" ] || fail "files changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"

echo "== permission yes and a portal that does not answer: the placeholder within a second all the same"
portal_pid=$(gnome_user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.portal.Desktop | grep -oE '[0-9]+' | tail -1)
if [ -n "$portal_pid" ] && kill -STOP "$portal_pid"; then
  start_saver
  if wait_until_covered; then
    within_a_second
    sleep 1
    placeholder_with_line "vorlgl: The Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1) and the desktop portal gave no screenshot (no answer within 0.4 s): the saver shows its own picture instead of the desktop"
    ends_by_key
  fi
  kill -CONT "$portal_pid"
  # What the portal does, once it runs again, for the request already withdrawn is not the saver's.
  sleep 1
  rm -rf "$work/home/Pictures"
else
  fail "the portal is not running"
fi

# allow EXPECTED_STATUS KEY...: vorlgl -allow-desktop-capture, the keys typed into the dialog it
# brings up; its line in $work/allow.out
allow() {
  local expected=$1 shown= key status
  shift
  "${as_user[@]}" "${env_vars[@]}" "$saver" -allow-desktop-capture >"$work/allow.out" 2>&1 &
  local pid=$!
  # The shell's dialog dims the desktop around its box in the middle.
  for _ in $(seq $((50 * slow))); do
    gnome_shot dialog && ! is red dialog 100 100 >/dev/null && ! is dark dialog 100 100 >/dev/null && { shown=1; break; }
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$shown" ] || fail "no dialog showed"
  for key in "$@"; do gnome_key "$key"; sleep 0.3; done
  status=
  for _ in $(seq $((100 * slow))); do
    kill -0 $pid 2>/dev/null || { wait $pid; status=$?; break; }
    sleep 0.1
  done
  [ -n "$status" ] || { kill -9 $pid; wait $pid; fail "it did not end after the answer"; return; }
  [ "$status" -eq "$expected" ] || fail "it ended with status $status: $(cat "$work/allow.out")"
  echo "   $(cat "$work/allow.out")"
  ! grep -q Sanitizer "$work/allow.out" || fail "a sanitizer report: $(grep -m1 Sanitizer "$work/allow.out")"
}
# The dialog's buttons are Deny (focused) and Allow: Tab and Return allow, Escape denies.
echo "== -allow-desktop-capture, answered with Escape: exit 1, \"no\" stored"
gnome_screenshot_permission unset
allow 1 1
[ "$(cat "$work/allow.out")" = "$refused" ] || fail "it wrote: $(cat "$work/allow.out")"
[ "$(gnome_screenshot_permission)" = no ] || fail "the store holds '$(gnome_screenshot_permission)', not no"
echo "== -allow-desktop-capture after a refusal asks again; answered with Allow: exit 0, \"yes\" stored"
before=$(snapshot)
allow 0 15 28
[ "$(gnome_screenshot_permission)" = yes ] || fail "the store holds '$(gnome_screenshot_permission)', not yes"
[ "$(cat "$work/allow.out")" = "vorlgl: Screenshots are allowed on this desktop from now on: the saver shows the desktop" ] ||
  fail "it wrote: $(cat "$work/allow.out")"
after=$(snapshot)
[ "$before" = "$after" ] || fail "files changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"
echo "== the next saver shows the desktop"
start_saver
if wait_until_covered; then
  sleep 1
  gnome_shot saver && { is red saver $((width * 16 / 100)) $((height * 16 / 100)) || fail "no desktop on the quad"; }
  ends_by_key
  [ ! -s "$work/saver.out" ] || fail "it wrote: $(cat "$work/saver.out")"
fi

[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; tail -5 "$work/gnome-shell.log"; }
[ $failures -eq 0 ]
