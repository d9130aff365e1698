#!/usr/bin/env bash
# Checks the XScreenSaver registration: the settings file has the structure that the settings dialog
# reads and the elements the hack needs, and `cmake --install` (with a prefix, and with DESTDIR
# staging) puts the program, the settings file and the manual page where XScreenSaver looks, and the
# desktop file through which KWin grants its screenshot interface, naming the installed program.
# The settings file is held to a schema of XScreenSaver's settings files (xscreensaver_config.xsd),
# and the schema to every stock settings file of the packages xscreensaver-data,
# xscreensaver-data-extra, xscreensaver-gl and xscreensaver-gl-extra (245 files in Debian 12;
# scripts/deps.sh installs them), so that a machine with every hack installed passes. What the stock
# files share is checked too: the description's closing credit line ending in "; YEAR." (ours:
# "Written by the vorlgl developers; 2026."), <xscreensaver-image/> for a hack that shows a picture,
# and a delay slider whose default is the program's own default delay as a hack.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source=$2
xml=$source/app/xscreensaver/vorlgl.xml
schema=$source/tests/install/xscreensaver_config.xsd
debian_configs=/usr/share/xscreensaver/config

command -v xmllint >/dev/null || {
  echo "xmllint is missing (Debian package libxml2-utils; scripts/deps.sh installs it)" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# --- The settings file ---------------------------------------------------------------------------
xmllint --noout "$xml" && pass "settings file is well-formed" || fail "settings file is not well-formed"
if xmllint --noout --schema "$schema" "$xml" 2>"$scratch/schema.log"; then
  pass "settings file has the structure of XScreenSaver's settings files"
else
  cat "$scratch/schema.log" >&2
  fail "settings file does not have the structure of XScreenSaver's settings files"
fi

# The schema is only worth what it rejects and what it accepts of the real thing.
sed 's|<xscreensaver-updater */>|<xscreensaver-updater/><slider id="x"/>|' "$xml" >"$scratch/unknown_tag.xml"
sed 's|arg-set="--fps"|arg-set="fps"|' "$xml" >"$scratch/no_hyphen.xml"
for broken in unknown_tag no_hyphen; do
  if xmllint --noout --schema "$schema" "$scratch/$broken.xml" 2>/dev/null; then
    fail "the schema accepts a settings file with $broken"
  else
    pass "the schema refuses a settings file with $broken"
  fi
done
# The stock files are the oracle: every one that Debian's hack packages install must pass the schema
# (scripts/deps.sh installs all five packages, so that a user with every hack installed passes too).
stock_packages=(xscreensaver-data xscreensaver-data-extra xscreensaver-gl xscreensaver-gl-extra)
stock_files=()
for package in "${stock_packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    mapfile -t -O "${#stock_files[@]}" stock_files < <(dpkg -L "$package" | grep "^$debian_configs/.*\.xml$")
  else
    echo "note: $package is not installed (scripts/deps.sh installs it): its settings files are not checked"
  fi
done
if [ "${#stock_files[@]}" -gt 0 ]; then
  if xmllint --noout --schema "$schema" "${stock_files[@]}" 2>"$scratch/debian.log"; then
    pass "the schema accepts all ${#stock_files[@]} settings files of the installed xscreensaver packages"
  else
    grep -v ' validates$' "$scratch/debian.log" >&2
    fail "the schema refuses settings files of the installed xscreensaver packages"
  fi
fi

# The closing line of a description, which the settings list shows: "Written by NAMES; YEAR." in
# our file; the stock files hold to its end, "; YEAR." (some list years, a few credit otherwise).
closing_line() {
  xmllint --xpath 'string(/screensaver/_description)' "$1" | sed '/^[[:space:]]*$/d' | tail -1 |
    sed 's/^[[:space:]]*//; s/[[:space:]]*$//'
}
unclosed=()
for stock in "${stock_files[@]}"; do
  closing_line "$stock" | grep -Eq '; [0-9]{4}(, [0-9]{4})*\.$' || unclosed+=("$(basename "$stock")")
done
if [ "${#stock_files[@]}" -gt 0 ]; then
  [ "${#unclosed[@]}" -eq 0 ] && pass "every stock description closes with '; YEAR.'" ||
    fail "stock descriptions without the closing line: ${unclosed[*]}"
fi
closing=$(closing_line "$xml")
echo "$closing" | grep -Eq '^Written by [^;]+; [0-9]{4}\.$' && pass "the description closes with '$closing'" ||
  fail "the description's last line is not 'Written by ...; YEAR.': '$closing'"

# What the hack needs from its settings file, beyond the common structure.
expect_xpath() {
  local what=$1 expr=$2
  if [ "$(xmllint --xpath "$expr" "$xml" 2>&1)" = true ]; then pass "$what"; else fail "$what ($expr)"; fi
}
expect_xpath "named vorlgl, an OpenGL hack with a label" \
  "boolean(/screensaver[@name='vorlgl' and @gl='yes' and normalize-space(@_label) != ''])"
expect_xpath "started with --root" "count(/screensaver/command) = 1 and /screensaver/command/@arg = '--root'"
expect_xpath "a frame-rate checkbox setting --fps" "count(//boolean[@arg-set='--fps']) = 1"
# The slider's default is the program's own default delay.
hack_delay=$(sed -n 's/.*kDefaultDelayMicroseconds = \([0-9]*\);.*/\1/p' "$source/src/base/command_line.h")
[ -n "$hack_delay" ] || fail "no kDefaultDelayMicroseconds in src/base/command_line.h"
expect_xpath "a speed slider on --delay, inverted, $hack_delay by default as the program" \
  "count(//number[@type='slider' and @arg='--delay %' and @low='0' and @default='${hack_delay:-none}' and @convert='invert']) = 1"
expect_xpath "the slider stays within the delays the program accepts" \
  "number(//number[@arg='--delay %']/@high) > 0 and number(//number[@arg='--delay %']/@high) <= 1000000"
expect_xpath "a description" "string-length(normalize-space(/screensaver/_description)) > 20"
# It shows a picture: the settings dialog then offers the image options (desktop, folder of images).
expect_xpath "the image settings of a hack that shows images" "count(/screensaver/xscreensaver-image) = 1"

# --- Installation ---------------------------------------------------------------------------------
expect_installed() {
  local root=$1
  # Where the installed program runs from: the prefix, without a DESTDIR stage in front of it.
  local runs_as=${2:-$root/libexec/xscreensaver/vorlgl}
  local program=$root/libexec/xscreensaver/vorlgl
  local config=$root/share/xscreensaver/config/vorlgl.xml
  local manual=$root/share/man/man6/vorlgl.6x
  [ -f "$program" ] && [ -x "$program" ] && pass "program at $program" || fail "no program at $program"
  cmp -s "$config" "$xml" && pass "settings file at $config" || fail "no settings file at $config"
  if [ -f "$manual" ] && head -1 "$manual" | grep -q '^\.TH vorlgl 6x '; then
    pass "manual page at $manual"
    if command -v groff >/dev/null; then
      local warnings
      warnings=$(groff -man -ww -z "$manual" 2>&1)
      [ -z "$warnings" ] && pass "manual page formats without warnings" || fail "groff: $warnings"
    fi
  else
    fail "no manual page at $manual"
  fi
  # KWin grants its screenshot interface through the desktop file whose Exec is exactly the path of
  # the executable that calls; kept out of menus.
  local desktop=$root/share/applications/vorlgl.desktop
  if [ -f "$desktop" ]; then
    grep -qx "Exec=$runs_as" "$desktop" && pass "desktop file names $runs_as" ||
      fail "the desktop file's Exec is not $runs_as: $(grep '^Exec=' "$desktop")"
    grep -qx 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' "$desktop" &&
      grep -qx 'NoDisplay=true' "$desktop" && pass "desktop file asks for ScreenShot2, shown in no menu" ||
      fail "the desktop file does not ask for org.kde.KWin.ScreenShot2 with NoDisplay=true"
    if command -v desktop-file-validate >/dev/null; then
      local problems
      problems=$(desktop-file-validate "$desktop" 2>&1)
      [ -z "$problems" ] && pass "desktop file validates" || fail "desktop-file-validate: $problems"
    else
      echo "note: desktop-file-validate is missing (desktop-file-utils; scripts/deps.sh installs it)"
    fi
  else
    fail "no desktop file at $desktop"
  fi
}

if cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
  expect_installed "$scratch/prefix"
else
  cat "$scratch/install.log" >&2
  fail "cmake --install --prefix failed"
fi

if DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >"$scratch/stage.log" 2>&1; then
  expect_installed "$scratch/stage/usr" /usr/libexec/xscreensaver/vorlgl
  outside=$(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$outside" ] && pass "DESTDIR staging writes under the prefix only" || fail "staged outside /usr: $outside"
else
  cat "$scratch/stage.log" >&2
  fail "DESTDIR=... cmake --install --prefix /usr failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install checks passed"
