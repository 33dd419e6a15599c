# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Powerhold like a desktop program: the game in POWERHOLD_GAMEDIR and its monitor modules
# in POWERHOLD_MODULEDIR (packaging/installdirs.cmake), powerhold-emulator in bin/,
# powerhold-hid-id in POWERHOLD_UDEVDIR for the udev rule, the menu entry, its icons and the
# AppStream metadata.
set(modules powerhold_module_serial powerhold_module_tcp powerhold_module_usb powerhold_module_ble)
install(TARGETS powerhold RUNTIME DESTINATION ${POWERHOLD_GAMEDIR})
install(TARGETS ${modules} LIBRARY DESTINATION ${POWERHOLD_MODULEDIR})
install(TARGETS powerhold-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS powerhold-hid-id RUNTIME DESTINATION ${POWERHOLD_UDEVDIR})
# They link only system libraries: no $ORIGIN search path in the installed programs.
set_target_properties(powerhold powerhold-emulator powerhold-hid-id ${modules}
    PROPERTIES INSTALL_RPATH "")
foreach(size 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/powerhold-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME powerhold.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/powerhold.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.example.powerhold.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
