#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (tools/package.sh), installs it on this machine with apt-get,
# checks what it installed and starts the installed program the way the desktop menu does:
# in /usr/share/powerhold, offscreen and on a virtual X display, against the simulated rower.
# Needs root or sudo; removes the package again when it ends. The .deb stays in the build
# folder.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build_dir=$(readlink -f "${BUILD_DIR:-build}")
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tools/package.sh
version=$(sed -n 's/^#define POWERHOLD_VERSION "\(.*\)"$/\1/p' "$build_dir/app/version.h")
grep -q "^## \[$version\]" CHANGELOG.md || fail "CHANGELOG.md has no section for $version"
deb=$(ls "$build_dir"/powerhold_"$version"_*.deb) || fail "no powerhold_$version .deb"

work=$(mktemp -d)
trap 'rm -rf "$work"; $sudo apt-get remove -y -qq powerhold >/dev/null' EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' powerhold)" = "$version" ] || fail "powerhold $version is not installed"

# What the menu, the icon theme and a start from the images' folder rely on.
for file in /usr/bin/powerhold /usr/bin/powerhold-emulator /usr/share/applications/powerhold.desktop \
    /usr/share/icons/hicolor/64x64/apps/powerhold.png /usr/share/powerhold/phicon.gif \
    /usr/share/powerhold/T5LogoPowerhold.PNG; do
    dpkg -L powerhold | grep -qx "$file" || fail "the package does not install $file"
    [ -s "$file" ] || fail "$file is missing or empty"
done
depends=$(dpkg-query -W -f='${Depends}' powerhold)
for package in libqt6widgets6 libqt6gui6 libqt6serialport6 libqt6network6 libhidapi-hidraw0 \
    libqt6bluetooth6 fonts-liberation fonts-league-spartan; do
    echo "$depends" | grep -q "\b$package\b" || fail "Depends lacks $package: $depends"
done

entry=/usr/share/applications/powerhold.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
for line in Exec=powerhold Icon=powerhold Path=/usr/share/powerhold Type=Application; do
    grep -qx "$line" "$entry" || fail "$entry lacks $line"
done
# The menu's actions: the simulated rower, and a debug log.
for line in "Actions=simulated-rower;debug-log;" "Exec=powerhold --monitor sim" "Exec=powerhold -d"; do
    grep -qx "$line" "$entry" || fail "$entry lacks $line"
done
for category in Game Sports; do
    grep -qx "Categories=\(.*;\)\?$category;.*" "$entry" || fail "$entry lacks the category $category"
done

[ "$(powerhold --version)" = "Powerhold $version" ] || fail "powerhold --version: $(powerhold --version)"
powerhold-emulator --help | grep -q "serial:PATH" || fail "powerhold-emulator --help says nothing useful"

# The program waits in its configuration dialog until it is killed: a timeout (124) is a
# start that worked; a missing library or platform plugin ends it early.
run_installed() { # name, then the command that starts powerhold
    name=$1
    shift
    status=0
    (cd /usr/share/powerhold && POWERHOLD_MONITOR=sim "$@" >"$work/$name.out" 2>&1) || status=$?
    if [ "$status" -ne 124 ] || grep -qiE "could not|cannot|error|failed" "$work/$name.out"; then
        cat "$work/$name.out" >&2
        fail "installed powerhold ($name) ended with status $status instead of running"
    fi
}
run_installed offscreen env QT_QPA_PLATFORM=offscreen timeout 5 powerhold
run_installed xcb xvfb-run -a env -u QT_QPA_PLATFORM timeout 5 powerhold
# As the menu's action starts it: --monitor on the command line wins over the variable.
run_installed action env QT_QPA_PLATFORM=offscreen timeout 5 powerhold --monitor sim
grep -qx "Powerhold: monitor sim (from --monitor)" "$work/action.out" ||
    fail "the simulated rower's action does not choose it: $(cat "$work/action.out")"

if [ -f "$top/tests/e2e/challenge.sh" ]; then
    xvfb-run -a "$top/tests/e2e/challenge.sh" /usr/bin/powerhold "$build_dir/e2e-installed"
fi
echo "PASS: $(basename "$deb") installs, and the installed Powerhold starts"
