#!/usr/bin/env bash
# The saver against the test compositor (wayland_fake_compositor) where it answers wrongly or not at
# all, as no real compositor can be made to: a capture never answered, an output probe never
# configured, a capture buffer whose rows are shorter than its pixels, and absurd configure sizes
# and scales. The saver must take the placeholder picture and go on, give up each wait by its
# deadline, end by SIGTERM within a second whatever it waits for, and raise no sanitizer report.
# Usage: wayland_faults_test.sh BUILD_DIR
set -u
# shellcheck source=tests/wayland/sway_session.sh
source "$(dirname "$0")/sway_session.sh" "$1"
fake=$build/tests/wayland_fake_compositor

work=$(mktemp -d /tmp/vorlgl-wayland-faults-XXXXXX)
fake_pid=
saver_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill -9 "$saver_pid" 2>/dev/null
  [ -z "$fake_pid" ] || kill -9 "$fake_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# alive PID: the process runs (a zombie does not count: it has ended)
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
# wait_line FILE PATTERN SECONDS: PATTERN appears in FILE within SECONDS (scaled by $slow)
wait_line() {
  local _
  for _ in $(seq $(($3 * slow * 10))); do
    grep -q -- "$2" "$1" && return 0
    sleep 0.1
  done
  grep -q -- "$2" "$1"
}

# start SETTING...: the test compositor with those settings, then the saver on it
start() {
  rm -rf "$work/run"
  mkdir -m 700 "$work/run"
  XDG_RUNTIME_DIR="$work/run" "$fake" "$@" >"$work/fake.out" 2>&1 &
  fake_pid=$!
  wait_line "$work/fake.out" '^socket ' 5 || { echo "FAIL: the test compositor did not start"; cat "$work/fake.out"; exit 1; }
  env -u DISPLAY XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$(sed -n 's/^socket //p' "$work/fake.out")" \
    "$saver" --wayland >"$work/saver.out" 2>&1 &
  saver_pid=$!
}

# stop CASE: SIGTERM ends the saver within a second (the sanitizer build's exit-time leak check
# added) and by the signal; then the compositor goes
now_ms() { echo $(($(date +%s%N) / 1000000)); }
stop() {
  local limit=$((1000 * slow)) start elapsed status
  start=$(now_ms)
  kill -TERM "$saver_pid"
  while alive "$saver_pid" && [ $(($(now_ms) - start)) -le $limit ]; do
    sleep 0.01
  done
  elapsed=$(($(now_ms) - start))
  if alive "$saver_pid"; then
    fail "$1: the saver still ran $elapsed ms after SIGTERM"
    kill -9 "$saver_pid"
  fi
  wait "$saver_pid" 2>/dev/null
  status=$?
  if [ $status -eq 143 ]; then
    echo "  $1: ended by SIGTERM within $elapsed ms"
  else
    fail "$1: the saver ended with status $status, not by SIGTERM (143)"
  fi
  saver_pid=
  ! grep -q Sanitizer "$work/saver.out" || fail "$1: a sanitizer report: $(grep -m1 Sanitizer "$work/saver.out")"
  kill -9 "$fake_pid" 2>/dev/null
  wait "$fake_pid" 2>/dev/null
  fake_pid=
}

# goes_on CASE: the saver still runs a second later (it went on with the placeholder)
goes_on() {
  sleep 1
  alive "$saver_pid" || fail "$1: the saver ended: $(cat "$work/saver.out")"
}

echo "A capture never answered, SIGTERM while the saver waits for it"
start capture=mute
wait_line "$work/fake.out" 'capture requested' 20 || fail "no capture was requested"
sleep 0.3
stop "unanswered capture"

echo "A capture never answered: given up by its deadline, the placeholder instead"
start capture=mute
wait_line "$work/fake.out" 'capture requested' 20 || fail "no capture was requested"
wait_line "$work/saver.out" 'vorlgl: The Wayland compositor has not delivered the screen capture within 2000 ms' 4 ||
  fail "the capture was not given up: $(cat "$work/saver.out")"
goes_on "unanswered capture"
stop "after an unanswered capture"

echo "An output probe never configured, SIGTERM while the saver waits for it"
start probe=mute
wait_line "$work/fake.out" 'layer surface vorlgl-probe' 20 || fail "the saver made no probe"
sleep 0.3
stop "unconfigured probe"

echo "An output probe never configured: given up by its deadline, the saver goes on to the capture"
start probe=mute
wait_line "$work/fake.out" 'layer surface vorlgl-probe' 20 || fail "the saver made no probe"
wait_line "$work/fake.out" 'capture requested' 4 || fail "the saver did not go on after the probe"
goes_on "unconfigured probe"
stop "after an unconfigured probe"

echo "A capture buffer whose rows are shorter than its pixels"
start frame=xrgb,640,480,640
wait_line "$work/saver.out" 'cannot be read (640x480 pixels, 640 bytes a row)' 20 ||
  fail "the buffer was not refused: $(cat "$work/saver.out")"
goes_on "short rows"
stop "short rows"

for sizes in configure=1073741824x1073741824 "configure=4294967295x4294967295 scale=2147483647" \
  configure=40000x40000; do
  echo "Absurd sizes ($sizes): the window takes the output's"
  # shellcheck disable=SC2086 # two settings
  start $sizes
  wait_line "$work/fake.out" 'attached vorlgl 640x480' 20 ||
    fail "$sizes: the window's background is not the output's size: $(grep attached "$work/fake.out")"
  goes_on "$sizes"
  stop "$sizes"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "PASS"
