# shellcheck shell=bash
# Shared by the Wayland tests, which source it with the build folder as their first argument: the
# programs under test, the skip checks, the private folder, the user that runs the session, its
# environment, sway's start and the pixel checks on grim's screenshots. sway refuses to run as root:
# as root everything runs as the user nobody. A function that skips ends the test with 77 and the
# reason; in CI, where scripts/deps.sh provides every prerequisite, a skip is a failure instead.

build=$(cd "$1" && pwd)
saver=$build/app/vorlgl
client=$build/tests/wayland_test_client

# $slow: how many times longer waits may take for this build of the saver. Waits poll for what they
# wait for, up to a limit that scales with it: in a sanitizer build the OpenGL driver compiles its
# shaders under the sanitizer (on a busy machine the first frame can take a minute), and the leak
# check at the end takes seconds.
slow=1
grep -q -a __asan_init "$saver" && slow=4

# skip REASON: the test cannot run here
skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 (in CI this test must run)"; exit 1
  fi
  echo "SKIP: $1"; exit 77
}

# require_tools TOOL...: each is installed
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
  done
}

# make_work NAME [FOLDER...]: $work, a fresh folder with run/, tmp/ and each FOLDER inside, owned by
# the session's user (run/ and tmp/ private to it); $as_user, the command prefix that runs a program
# as that user, whose name is $session_user. Where that user cannot reach the programs under test (a
# build tree in a private folder), $saver and $client become copies of them in $work/bin, and the
# leak checker's suppressions a copy in $work.
make_work() {
  work=$(mktemp -d "/tmp/vorlgl-$1-XXXXXX")
  shift
  chmod 755 "$work"
  as_user=()
  session_user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    id nobody >/dev/null 2>&1 || { rm -rf "$work"; skip "running as root and there is no user nobody to run sway as"; }
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    session_user=nobody
    if ! "${as_user[@]}" test -x "$saver" || ! "${as_user[@]}" test -x "$client"; then
      mkdir -m 755 "$work/bin"
      cp "$saver" "$client" "$work/bin/"
      saver=$work/bin/${saver##*/} client=$work/bin/${client##*/}
    fi
    local supp
    supp=$(sed -En 's/^(.*:)?suppressions=([^:]*).*/\2/p' <<<"${LSAN_OPTIONS:-}")
    if [ -n "$supp" ] && ! "${as_user[@]}" test -r "$supp"; then
      cp "$supp" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
      LSAN_OPTIONS=${LSAN_OPTIONS/"=$supp"/"=$work/lsan.supp"}
    fi
  fi
  local folder
  for folder in run tmp "$@"; do
    mkdir -p "$work/$folder"
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody "$work/${folder%%/*}"
  done
  chmod 700 "$work/run" "$work/tmp"
}

# session_env VAR=VALUE...: $env_vars, the command prefix of a clean headless session's environment
# with the given variables added; a sanitizer build's settings reach the programs under test.
session_env() {
  env_vars=(env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" WLR_BACKENDS=headless WLR_RENDERER=pixman
    WLR_LIBINPUT_NO_DEVICES=1 "$@")
  local name
  for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -z "${!name:-}" ] || env_vars+=("$name=${!name}")
  done
}

# wait_for_sway: $socket, the display socket sway names itself in $work/run; sway's output is in
# $work/sway.log
wait_for_sway() {
  socket=
  for _ in $(seq 100); do
    socket=$(ls "$work/run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -1)
    [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { tail -5 "$work/sway.log"; skip "headless sway did not start"; }
}

# start_seat WIDTH HEIGHT X Y: a pointer resting at X,Y and a keyboard on the seat the whole time (a
# headless compositor has none, and a client cannot receive the first key of a keyboard that
# appears only to type it); their processes join $pids.
start_seat() {
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" "$client" pointer "$1" "$2" move "$3" "$4" sleep 600000 &
  pids+=($!)
  "${as_user[@]}" "${env_vars[@]}" WAYLAND_DISPLAY="$socket" wtype -s 600000 &
  pids+=($!)
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# end_saver: stops the saver $saver_pid started with its output in $work/saver.out: SIGTERM, then
# SIGKILL once the wait (scaled by $slow) is over; a sanitizer report in its output is a failure.
end_saver() {
  [ -n "$saver_pid" ] || return 0
  kill -TERM $saver_pid 2>/dev/null
  for _ in $(seq $((30 * slow))); do kill -0 $saver_pid 2>/dev/null || break; sleep 0.1; done
  kill -9 $saver_pid 2>/dev/null; wait $saver_pid 2>/dev/null; saver_pid=
  ! grep -q "Sanitizer" "$work/saver.out" || fail "a sanitizer report: $(grep -m1 Sanitizer "$work/saver.out")"
}
rgb() { "$client" pixel "$work/$1.ppm" "$2" "$3"; }
# is COLOUR SHOT X Y: the pixel of $work/SHOT.ppm is the named colour (dark, red, green, blue, light)
is() {
  local r g b
  read -r r g b < <(rgb "$2" "$3" "$4")
  case $1 in
    dark) [ $((r + g + b)) -lt 60 ] ;;
    red) [ "$r" -gt 150 ] && [ "$g" -lt 120 ] && [ "$b" -lt 120 ] ;;
    green) [ "$g" -gt 150 ] && [ "$r" -lt 120 ] && [ "$b" -lt 120 ] ;;
    blue) [ "$b" -gt 150 ] && [ "$r" -lt 120 ] && [ "$g" -lt 120 ] ;;
    light) [ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] ;;
  esac || { echo "  ($2 at $3,$4 is $r,$g,$b, not $1)"; return 1; }
}
