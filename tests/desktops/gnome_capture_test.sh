#!/usr/bin/env bash
# The saver under GNOME as its users run it: headless gnome-shell with Debian's desktop portal and
# its GNOME backend, the permission store, a desktop of four coloured quadrants as the wallpaper.
# With the screenshot permission stored as "yes" the desktop shows upright on the quad, nothing is
# written and no file is left; a key typed through mutter's remote desktop ends the saver with
# status 0.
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

# The files of the session's user that the saver could reach and must leave: its home, /tmp's top.
snapshot() {
  { find "$work/home" -path "$work/home/.cache" -prune -o -printf '%p %s\n'
    find /tmp -maxdepth 1 -user "$session_user" -printf '%p %s\n'; } | sort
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

[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; tail -5 "$work/gnome-shell.log"; }
[ $failures -eq 0 ]
