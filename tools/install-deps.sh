#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Powerhold need.
# Only missing packages are installed; sudo is used when not run as root.
set -eu

# clang and its runtime libraries (libFuzzer) serve tools/fuzz.sh only.
PACKAGES="build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
fonts-liberation fonts-league-spartan xvfb xauth xdotool x11-apps x11-utils imagemagick openbox
dpkg-dev desktop-file-utils clang libclang-rt-14-dev"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
