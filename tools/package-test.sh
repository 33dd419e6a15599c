#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages with dpkg-buildpackage from a copy of this tree (in
# ${BUILD_DIR:-build}/package/, where the .deb files stay), has lintian judge them (no error, no
# warning) and appstreamcli the AppStream metadata, installs them on this machine with apt-get,
# checks what they installed (the udev rule and its program included) and starts the installed
# game from another folder, offscreen, on a virtual X display and through a whole challenge,
# then through one on a Wayland desktop (weston, headless) against the virtual erg.
# Needs root or sudo; installs what it needs (tools/install-deps.sh package, apt-get build-dep)
# and removes the packages again when it ends. lintian's output lands in
# ${BUILD_DIR:-build}/package/lintian.txt.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build_dir=$(mkdir -p "${BUILD_DIR:-build}" && readlink -f "${BUILD_DIR:-build}")
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tools/install-deps.sh package
$sudo env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "$top" >/dev/null

# dpkg-buildpackage writes its packages beside the source folder: build a copy of the tree.
pkg_dir=$build_dir/package
rm -rf "$pkg_dir"
mkdir -p "$pkg_dir/powerhold"
git ls-files -z --cached --others --exclude-standard | tar -cf - --null -T - |
    tar -xf - -C "$pkg_dir/powerhold"
(cd "$pkg_dir/powerhold" && DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b >"$pkg_dir/build.log" 2>&1) || {
    tail -n 40 "$pkg_dir/build.log" >&2
    fail "dpkg-buildpackage failed (whole log: $pkg_dir/build.log)"
}
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
cmake_version=$(sed -n 's/^project(Powerhold VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$version" = "$cmake_version" ] || fail "debian/changelog says $version, CMakeLists.txt $cmake_version"
grep -q "^## \[$version\]" CHANGELOG.md || fail "CHANGELOG.md has no section for $version"
arch=$(dpkg --print-architecture)
deb=$pkg_dir/powerhold_${version}_$arch.deb
emulator_deb=$pkg_dir/powerhold-emulator_${version}_$arch.deb
[ -f "$deb" ] && [ -f "$emulator_deb" ] || fail "no powerhold $version packages in $pkg_dir"

# Overrides, each with its reason, live in debian/*.lintian-overrides.
status=0
lintian --fail-on error,warning --display-info "$pkg_dir/powerhold_${version}_$arch.changes" \
    >"$pkg_dir/lintian.txt" 2>&1 || status=$?
cat "$pkg_dir/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings"

work=$(mktemp -d)
trap 'rm -rf "$work"; $sudo apt-get remove -y -qq powerhold powerhold-emulator >/dev/null' EXIT

# The AppStream metadata as the package ships it; its releases are CHANGELOG.md's.
dpkg-deb -x "$deb" "$work/root"
metainfo=$work/root/usr/share/metainfo/org.example.powerhold.metainfo.xml
appstreamcli validate --strict --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
releases=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | tr '\n' ' ')
changes=$(sed -n 's/^## \[\([0-9][^]]*\)\].*/\1/p' CHANGELOG.md | tr '\n' ' ')
[ "$releases" = "$changes" ] || fail "metainfo releases '$releases', CHANGELOG.md '$changes'"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" "$emulator_deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' powerhold)" = "$version" ] || fail "powerhold $version is not installed"

installed() { # package, then files it must hold, not empty
    package=$1
    shift
    for file in "$@"; do
        dpkg -L "$package" | grep -qx "$file" || fail "$package does not install $file"
        [ -s "$file" ] || fail "$file is missing or empty"
    done
}
doc=/usr/share/doc/powerhold
readme=$(dpkg -L powerhold | grep -x "$doc/README.md\(.gz\)\?") || fail "no README in $doc"
installed powerhold /usr/games/powerhold /usr/share/applications/powerhold.desktop \
    /usr/share/icons/hicolor/64x64/apps/powerhold.png /usr/share/man/man6/powerhold.6.gz \
    "$readme" "$doc/changelog.gz" "$doc/copyright" /usr/share/metainfo/org.example.powerhold.metainfo.xml
installed powerhold-emulator /usr/bin/powerhold-emulator /usr/share/man/man1/powerhold-emulator.1.gz
# The monitor plugins, where the game finds them relative to its own file.
plugin_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/powerhold
installed powerhold "$plugin_dir/ble.so" "$plugin_dir/tcp.so"
# Qt Bluetooth and Qt Network come with their plugins only, not with every start of the game.
if ldd /usr/games/powerhold | grep -E "libQt6(Bluetooth|Network)"; then
    fail "/usr/games/powerhold links Qt Bluetooth or Qt Network"
fi
grep -q "License: OFL-1.1" "$doc/copyright" || fail "$doc/copyright does not name the fonts' licence"
man -l /usr/share/man/man6/powerhold.6.gz 2>/dev/null | grep -q "POWERHOLD_MONITOR" ||
    fail "powerhold(6) does not describe POWERHOLD_MONITOR"
depends=$(dpkg-query -W -f='${Depends}' powerhold)
for package in libqt6widgets6 libqt6gui6 libqt6serialport6 libqt6network6 libudev1 \
    libqt6bluetooth6 fonts-liberation fonts-league-spartan qt6-wayland; do
    echo "$depends" | grep -q "\b$package\b" || fail "Depends lacks $package: $depends"
done

entry=/usr/share/applications/powerhold.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
for line in Exec=powerhold Icon=powerhold Type=Application "Actions=simulated-rower;debug-log;" \
    "Exec=powerhold --monitor sim" "Exec=powerhold -d"; do
    grep -qx "$line" "$entry" || fail "$entry lacks $line"
done
for category in Game Sports; do
    grep -qx "Categories=\(.*;\)\?$category;.*" "$entry" || fail "$entry lacks the category $category"
done

# The udev rule runs the installed program for hidraw devices and lets the seat's user at what
# it marks; the program, run where the rule runs it, marks a monitor's descriptor and not a
# keyboard's.
rule=$(dpkg -L powerhold | grep '^/lib/udev/rules.d/[0-9][0-9]-powerhold.rules$') ||
    fail "the package installs no udev rule"
[ "$(basename "$rule" | cut -c1-2)" -lt 73 ] || fail "$rule comes after the seat rules"
grep -q '^SUBSYSTEM!="hidraw", GOTO="powerhold_end"$' "$rule" || fail "$rule is not for hidraw"
grep -q '^ENV{ID_POWERHOLD_ROWING_MONITOR}=="1", TAG+="uaccess"$' "$rule" || fail "$rule adds no uaccess"
helper=$(sed -n 's/^IMPORT{program}="\([^ "]*\).*/\1/p' "$rule")
[ -n "$helper" ] && [ -x "$helper" ] || fail "$rule runs '$helper', which is not installed"
installed powerhold "$helper"
descriptor_device() { # name, descriptor as hex
    mkdir -p "$work/sys/$1/device"
    printf '%s' "$2" | xxd -r -p >"$work/sys/$1/device/report_descriptor"
}
monitor_hex=$(sed -n '/kMonitorDescriptorHex/,/;/p' tests/hiddescriptors.h | grep -o '"[0-9A-F]*"' | tr -d '"\n')
keyboard_hex=$(sed -n '/kKeyboardDescriptorHex/,/;/p' tests/hiddescriptors.h | grep -o '"[0-9A-F]*"' | tr -d '"\n')
descriptor_device hidraw0 "$monitor_hex"
descriptor_device hidraw1 "$keyboard_hex"
[ "$("$helper" "$work/sys/hidraw0")" = "ID_POWERHOLD_ROWING_MONITOR=1" ] ||
    fail "$helper does not mark a rowing monitor"
[ -z "$("$helper" "$work/sys/hidraw1")" ] || fail "$helper marks a keyboard"

# Debian puts /usr/games on the PATH of users, not of root: the full path, here.
game=/usr/games/powerhold
[ "$("$game" --version)" = "Powerhold $version" ] || fail "$game --version: $("$game" --version)"
powerhold-emulator --help | grep -q "serial:PATH" || fail "powerhold-emulator --help says nothing useful"

# The program waits in its configuration dialog until it is killed: a timeout (124) is a
# start that worked; a missing library or platform plugin ends it early. Started from a folder
# without its pictures, as from a terminal anywhere.
run_installed() { # name, then the command that starts powerhold
    name=$1
    shift
    status=0
    (cd "$work" && POWERHOLD_MONITOR=sim "$@" >"$work/$name.out" 2>&1) || status=$?
    if [ "$status" -ne 124 ] || grep -qiE "could not|cannot|error|failed" "$work/$name.out"; then
        cat "$work/$name.out" >&2
        fail "installed powerhold ($name) ended with status $status instead of running"
    fi
}
run_installed offscreen env QT_QPA_PLATFORM=offscreen timeout 5 "$game"
run_installed xcb "$top/tests/e2e/ondisplay.sh" 1400x900x24 env -u QT_QPA_PLATFORM timeout 5 "$game"
# As the menu's action starts it: --monitor on the command line wins over the variable.
run_installed action env QT_QPA_PLATFORM=offscreen timeout 5 "$game" --monitor sim
grep -qx "Powerhold: monitor sim (from --monitor)" "$work/action.out" ||
    fail "the simulated rower's action does not choose it: $(cat "$work/action.out")"

# The installed game sets up each monitor that needs a library of its own, the Bluetooth and TCP
# ones through their plugins: the monitor is taken, not refused (nothing needs to answer for
# that).
for monitor in auto serial:/dev/null tcp:127.0.0.1:9 ble; do
    (cd "$work" && QT_QPA_PLATFORM=offscreen timeout 5 "$game" --monitor "$monitor" \
        >"$work/monitor.out" 2>&1) || true
    if ! grep -q "^Powerhold: monitor $monitor (from --monitor)" "$work/monitor.out" ||
        grep -qE "is not accepted|cannot be loaded" "$work/monitor.out"; then
        cat "$work/monitor.out" >&2
        fail "the installed game cannot set up the monitor $monitor"
    fi
done

"$top/tests/e2e/ondisplay.sh" 1400x900x24 "$top/tests/e2e/challenge.sh" "$game" "$build_dir/e2e-installed"
# On a Wayland desktop (weston, headless), against the virtual erg; a skip (77) is a failure
# here, where everything it needs has been installed.
"$top/tests/e2e/wayland.sh" "$game" "$build_dir/e2e-installed" ||
    fail "the challenge on weston failed or could not run"
echo "PASS: $(basename "$deb") and $(basename "$emulator_deb") pass lintian, install, and the installed Powerhold plays"
