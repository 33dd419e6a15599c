# SPDX-License-Identifier: GPL-3.0-or-later
# Where things are installed, relative to the prefix unless given whole: the game in
# POWERHOLD_GAMEDIR (bin/ unless told, games/ in the Debian package), its monitor modules in
# POWERHOLD_MODULEDIR, powerhold-hid-id in POWERHOLD_UDEVDIR for the udev rule. The program finds
# its modules relative to its own file: POWERHOLD_MODULE_FOLDER_FROM_GAMEDIR once installed, and
# POWERHOLD_BUILD_MODULE_FOLDER (powerhold-modules beside it) in the build folder.
include(GNUInstallDirs)

set(POWERHOLD_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game's program is installed, relative to the prefix (the package uses games)")
set(POWERHOLD_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/powerhold CACHE STRING
    "Where the game's monitor modules are installed, relative to the prefix")
set(POWERHOLD_UDEVDIR lib/udev CACHE STRING
    "Where powerhold-hid-id is installed, for the udev rule that runs it")

set(POWERHOLD_BUILD_MODULE_FOLDER ${PROJECT_BINARY_DIR}/powerhold-modules)
foreach(dir GAMEDIR MODULEDIR)
    if(IS_ABSOLUTE "${POWERHOLD_${dir}}")
        set(installed_${dir} "${POWERHOLD_${dir}}")
    else()
        set(installed_${dir} "${CMAKE_INSTALL_PREFIX}/${POWERHOLD_${dir}}")
    endif()
endforeach()
file(RELATIVE_PATH POWERHOLD_MODULE_FOLDER_FROM_GAMEDIR
    "${installed_GAMEDIR}" "${installed_MODULEDIR}")
