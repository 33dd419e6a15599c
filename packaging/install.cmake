# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Powerhold like a desktop program: the game in POWERHOLD_GAMEDIR
# (packaging/installdirs.cmake), its monitor plugins in POWERHOLD_PLUGINDIR, powerhold-emulator
# in bin/,
# powerhold-hid-id in POWERHOLD_UDEVDIR for the udev rule, the menu entry, its icons and the
# AppStream metadata.
install(TARGETS powerhold RUNTIME DESTINATION ${POWERHOLD_GAMEDIR})
install(TARGETS powerhold_ble_plugin powerhold_tcp_plugin
    LIBRARY DESTINATION ${POWERHOLD_PLUGINDIR})
install(TARGETS powerhold-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS powerhold-hid-id RUNTIME DESTINATION ${POWERHOLD_UDEVDIR})
# They link only system libraries: no $ORIGIN search path in the installed programs.
set_target_properties(powerhold powerhold-emulator powerhold-hid-id powerhold_ble_plugin
    powerhold_tcp_plugin PROPERTIES INSTALL_RPATH "")
foreach(size 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/powerhold-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME powerhold.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/powerhold.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.example.powerhold.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
