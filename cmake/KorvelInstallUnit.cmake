# SPDX-License-Identifier: Apache-2.0
# Runs at install time (install(SCRIPT)): writes the unit of the installed program, so that its
# ExecStart follows the prefix given to cmake --install. KORVEL_PACKAGING_DIR and
# KORVEL_UNIT_TYPE come from cmake/KorvelInstall.cmake.
set(KORVEL_SERVER_PROGRAM ${CMAKE_INSTALL_PREFIX}/sbin/KorvelServer)
set(KORVEL_SERVICE_USER korvel)
set(KORVEL_DATA_FOLDER_LINES "StateDirectory=Korvel\nStateDirectoryMode=2770\nReadWritePaths=/var/lib/Korvel")
set(unit_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
message(STATUS "Installing: ${unit_folder}/KorvelService.service")
configure_file(${KORVEL_PACKAGING_DIR}/KorvelService.service.in ${unit_folder}/KorvelService.service @ONLY)
