# shellcheck shell=bash
# Sourced by the scripts that start a private Xvfb.
# start_xvfb LOG XVFB-ARGUMENTS...: Xvfb in the background on a display number it picks itself
# (-displayfd: the first number that no live server holds; a dead server's leftover lock is taken
# over), its output in LOG. Returns once it accepts connections, with $xvfb_pid and $xvfb_display
# (":N") set; otherwise prints LOG and returns 1.
start_xvfb() {
  local log=$1 numfile
  shift
  numfile=$(mktemp /tmp/vorlgl-xvfb-XXXXXX)
  Xvfb -displayfd 3 "$@" 3>"$numfile" >"$log" 2>&1 &
  xvfb_pid=$!
  xvfb_display=
  # It writes the number once it listens; a loaded machine may take seconds.
  for _ in $(seq 1 300); do
    [ -s "$numfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$numfile" ] && xvfb_display=":$(head -n 1 "$numfile")"
  rm -f "$numfile"
  if [ -z "$xvfb_display" ]; then
    kill "$xvfb_pid" 2>/dev/null
    cat "$log" >&2
    echo "Xvfb failed to start" >&2
    return 1
  fi
}
