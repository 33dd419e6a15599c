# SPDX-License-Identifier: GPL-3.0-or-later
# Where things are installed, relative to the prefix unless given whole: the game in
# POWERHOLD_GAMEDIR (bin/ unless told, games/ in the Debian package), its monitor plugins in
# POWERHOLD_PLUGINDIR, powerhold-hid-id in POWERHOLD_UDEVDIR for the udev rule.
#
# The game finds its plugins relative to its own file, by POWERHOLD_PLUGINS_FROM_GAMEDIR (such as
# ../lib/x86_64-linux-gnu/powerhold). The build folder holds the game and the plugins as they
# are installed under the prefix, POWERHOLD_BUILD_GAMEDIR and POWERHOLD_BUILD_PLUGINDIR, so that
# the one rule finds them there too; powerhold beside the build folder's top leads to the game.
include(GNUInstallDirs)

set(POWERHOLD_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game's program is installed, relative to the prefix (the package uses games)")
set(POWERHOLD_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/powerhold CACHE STRING
    "Where the game's monitor plugins are installed, relative to the prefix")
set(POWERHOLD_UDEVDIR lib/udev CACHE STRING
    "Where powerhold-hid-id is installed, for the udev rule that runs it")

foreach(dir GAMEDIR PLUGINDIR)
    if(IS_ABSOLUTE "${POWERHOLD_${dir}}")
        message(FATAL_ERROR "POWERHOLD_${dir} must be relative to the prefix, so that the "
            "build folder can hold the game and its plugins as they are installed")
    endif()
    set(POWERHOLD_BUILD_${dir} ${PROJECT_BINARY_DIR}/${POWERHOLD_${dir}})
endforeach()
file(RELATIVE_PATH POWERHOLD_PLUGINS_FROM_GAMEDIR
    "${CMAKE_INSTALL_PREFIX}/${POWERHOLD_GAMEDIR}" "${CMAKE_INSTALL_PREFIX}/${POWERHOLD_PLUGINDIR}")
