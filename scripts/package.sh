#!/usr/bin/env bash
# Builds the Debian package, checks it, installs it and tries it with the real XScreenSaver daemon:
#  1. installs the build dependencies (debian/control) and the packaging tools (dpkg-dev, debhelper,
#     lintian);
#  2. builds the package with `dpkg-buildpackage -us -uc -b` (which runs the unit tests) and moves
#     what it writes into the parent folder (the .deb, its debug-symbol package, .buildinfo,
#     .changes) to build-deb/, then cleans the package build out of the source tree;
#  3. runs lintian on it: any error or warning fails;
#  4. installs the .deb with apt-get (which also installs its dependencies) and checks that the
#     program, the settings file and the compressed manual page are where XScreenSaver looks, and the
#     desktop file (KWin's screenshot grant) in /usr/share/applications;
#  5. builds the test suite in build/ and runs the real-daemon display test (ctest -R RealDaemon)
#     with the installed program (VORLGL_SAVER), on a private Xvfb when DISPLAY is unset. It fails
#     when ctest finds no such test or the test skips itself.
# The package stays installed. Needs root: apt-get, and the test makes a user to run the daemon.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "package.sh needs root (apt-get; the daemon test makes a user)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive

echo "== build dependencies"
apt-get update -qq
apt-get install -y -qq --no-install-recommends dpkg-dev debhelper lintian >/dev/null
apt-get build-dep -y -qq . >/dev/null
scripts/deps.sh # what the test suite needs (Xvfb, Mesa, GoogleTest, the xscreensaver daemon)

name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
changes=${name}_${version}_${arch}.changes
out=build-deb

echo "== dpkg-buildpackage -us -uc -b"
dpkg-buildpackage -us -uc -b -J"$(nproc)"
# Collect what dpkg-buildpackage wrote next to the source folder: the .changes file and every file
# it lists.
mkdir -p "$out"
files=("$changes")
while read -r _ _ _ _ file; do files+=("$file"); done < <(
  sed -n '/^Files:/,/^[^ ]/{/^ /p}' "../$changes"
)
for f in "${files[@]}"; do mv -f "../$f" "$out/"; done
debian/rules clean >/dev/null
deb=$out/${name}_${version}_${arch}.deb
echo "package: $deb"

echo "== lintian"
lintian --fail-on error,warning --info "$out/$changes"
echo "lintian: no error, no warning"

echo "== install"
apt-get install -y -qq --reinstall "./$deb" >/dev/null
failed=0
for f in /usr/libexec/xscreensaver/vorlgl /usr/share/xscreensaver/config/vorlgl.xml /usr/share/man/man6/vorlgl.6x.gz \
  /usr/share/applications/vorlgl.desktop; do
  if dpkg -S "$f" 2>/dev/null | grep -q "^$name:"; then
    echo "installed: $f"
  else
    echo "FAIL: $f is not installed by $name" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

echo "== the real-daemon test against the installed program"
cmake --preset plain >/dev/null
cmake --build build -j "$(nproc)"
log=build/package-real-daemon.log
VORLGL_SAVER=/usr/libexec/xscreensaver/vorlgl \
  scripts/with-display.sh ctest --test-dir build -R RealDaemon --no-tests=error --output-on-failure | tee "$log"
if grep -q 'Skipped' "$log"; then
  echo "FAIL: the real-daemon test skipped itself (see above): it did not run" >&2
  exit 1
fi
