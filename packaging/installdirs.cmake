# SPDX-License-Identifier: GPL-3.0-or-later
# Where things are installed, relative to the prefix unless given whole: the game in
# POWERHOLD_GAMEDIR (bin/ unless told, games/ in the Debian package), powerhold-hid-id in
# POWERHOLD_UDEVDIR for the udev rule.
include(GNUInstallDirs)

set(POWERHOLD_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game's program is installed, relative to the prefix (the package uses games)")
set(POWERHOLD_UDEVDIR lib/udev CACHE STRING
    "Where powerhold-hid-id is installed, for the udev rule that runs it")
