# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Powerhold like a desktop program and packs it as a Debian package:
#   bin/powerhold, bin/powerhold-emulator, share/powerhold/ (its icon and logo), share/applications/powerhold.desktop
#   and share/icons/hicolor/<size>/apps/powerhold.png.
include(GNUInstallDirs)

install(TARGETS powerhold powerhold-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# They link only system libraries: no $ORIGIN search path in the installed programs.
set_target_properties(powerhold powerhold-emulator PROPERTIES INSTALL_RPATH "")
install(FILES ${POWERHOLD_IMAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/powerhold)
foreach(size 64 128 256)
    install(FILES assets/powerhold-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME powerhold.png)
endforeach()

# The program reads its images from the current directory, so the menu entry starts it in
# share/powerhold. That folder's absolute path is only known at install time (--prefix, or
# /usr under cpack, which installs with DESTDIR), so the entry is written then.
set(desktop_entry ${CMAKE_CURRENT_BINARY_DIR}/powerhold.desktop)
install(CODE "
    set(POWERHOLD_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/powerhold\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/powerhold.desktop.in\" \"${desktop_entry}\" @ONLY)
")
install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME powerhold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Powerhold developers <powerhold@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game for an indoor rowing machine: hold your target power")
set(CPACK_PACKAGE_DESCRIPTION "Powerhold shows the power that the rowing machine's monitor \
reports on a large gauge. The challenge runs while the rower holds the chosen target power; a \
summary then shows the time and metres rowed and an estimate of the calories burned. It talks \
to a rowing monitor on USB or over a CSAFE serial line; a simulated rower stands in when no \
monitor is attached, and powerhold-emulator plays a monitor on a pseudo-terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps finds the Qt libraries the program links; libqt6gui6 also holds the xcb and
# offscreen platform plugins and the GIF reader. hidapi's hidraw library talks to monitors on
# USB. The fonts stand in for "Impact" and "Arial". No udev rule comes with the package: a rower
# grants access to their own monitor alone (see the README). Bluetooth rowers are reached through
# BlueZ, which Qt Bluetooth talks to over D-Bus.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libhidapi-hidraw0, libqt6bluetooth6, fonts-league-spartan, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez")
include(CPack)
