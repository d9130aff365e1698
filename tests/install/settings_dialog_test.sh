#!/usr/bin/env bash
# Has XScreenSaver's own settings dialog read the installed settings file: with the program listed as
# `GL: vorlgl --root --delay 20000 --fps`, the dialog must load vorlgl.xml and match every switch of
# that command to a control of the file without a warning. A second run with a switch the file does
# not know must draw the dialog's warning, so that a silent dialog means something.
# The dialog reads only /usr/share/xscreensaver/config, so the staged install is bind-mounted there
# inside a private mount namespace: nothing on the system changes. Needs a display (DISPLAY), the
# Debian package xscreensaver and the right to make a mount namespace (root); exits 77 (skipped)
# when one of them is missing.
# Usage: settings_dialog_test.sh BUILD_DIR
set -euo pipefail

build=$1
config_dir=/usr/share/xscreensaver/config

skip() {
  echo "skipped: $*"
  exit 77
}
command -v xscreensaver-settings >/dev/null || skip "xscreensaver-settings is not installed (package xscreensaver)"
[ -n "${DISPLAY:-}" ] || skip "no DISPLAY"
[ -d "$config_dir" ] || skip "no $config_dir"
unshare -m --propagation private true 2>/dev/null || skip "cannot make a mount namespace (needs root)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null

# Runs the dialog on the command ACOMMAND until it has read vorlgl.xml (or 20 s pass); the log is in
# $scratch/LOGNAME.log.
run_dialog() {
  local command=$1 log=$scratch/$2.log
  mkdir -p "$scratch/home-$2"
  printf 'mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n  GL: \t\t%s\t\\n\\\n\n' "$command" \
    >"$scratch/home-$2/.xscreensaver"
  HOME="$scratch/home-$2" timeout 20 unshare -m --propagation private sh -c \
    'mount --bind "$1" "$2" && exec xscreensaver-settings --debug' sh \
    "$scratch/stage$config_dir" "$config_dir" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do
    grep -q "reading $config_dir/vorlgl.xml" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  # Give it a moment to finish matching the command against the file, then end it and its preview.
  sleep 1
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

failures=0
run_dialog "vorlgl --root --delay 20000 --fps" good
if grep -q "reading $config_dir/vorlgl.xml" "$scratch/good.log"; then
  echo "ok: the settings dialog read vorlgl.xml"
else
  cat "$scratch/good.log" >&2
  echo "FAIL: the settings dialog did not read vorlgl.xml" >&2
  failures=$((failures + 1))
fi
if grep -E 'xscreensaver-settings: .*(WARNING|[Ee]rror|unparsable)|parser error' "$scratch/good.log" >&2; then
  echo "FAIL: the settings dialog complained about vorlgl.xml or the command" >&2
  failures=$((failures + 1))
else
  echo "ok: every switch of 'vorlgl --root --delay 20000 --fps' matches a control, with no warning"
fi

run_dialog "vorlgl --root --speed 3" control
if grep -q 'WARNING: vorlgl: no match for --speed 3' "$scratch/control.log"; then
  echo "ok: an unknown switch draws the dialog's warning"
else
  cat "$scratch/control.log" >&2
  echo "FAIL: the dialog did not warn about a switch that vorlgl.xml lacks" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "the settings dialog accepts vorlgl.xml"
