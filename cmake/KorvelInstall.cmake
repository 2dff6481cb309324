# SPDX-License-Identifier: Apache-2.0
# install(): the programs, the systemd unit with the system account, the PAM service, the
# logrotate snippet, the add-in library with its registration for the machine, and the help
# pages the console and the add-in open. The folders come from cmake/KorvelInstallLayout.cmake,
# whose relative paths the programs follow at run time. Each program is a component of its own
# name, the add-in the component "addin", the help pages "help" (cmake --install --component
# NAME installs one of them).
foreach(program KorvelServer korvel-setup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT ${program})
  endif()
endforeach()
foreach(program KorvelAdministrator KorvelHost korvel-store)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${program})
  endif()
endforeach()
# The add-in, registered for every user of the machine (component "addin"): the module's own
# registration, run through the KorvelHost of this build, writes its manifest into
# /usr/share/KorvelHost/addins/ (cmake/KorvelInstallAddin.cmake).
if(TARGET KorvelOLAddin)
  install(TARGETS KorvelOLAddin LIBRARY DESTINATION ${KORVEL_ADDIN_INSTALL_DIR} COMPONENT addin)
  if(TARGET KorvelHost)
    install(CODE "set(KORVEL_HOST_PROGRAM \"$<TARGET_FILE:KorvelHost>\")
set(KORVEL_ADDIN_MODULE \"${KORVEL_ADDIN_INSTALL_DIR}/$<TARGET_FILE_NAME:KorvelOLAddin>\")"
            COMPONENT addin)
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/KorvelInstallAddin.cmake COMPONENT addin)
  endif()
endif()
if(KORVEL_GUI)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${KORVEL_HELP_INSTALL_DIR} COMPONENT help)
endif()

# The unit of the installed program (written at install time, for the prefix then given); the
# data folder is the default /var/lib/Korvel. PAM and logrotate read only /etc.
if(SYSTEMD_FOUND)
  set(KORVEL_UNIT_TYPE notify)
else()
  set(KORVEL_UNIT_TYPE simple)
endif()
install(CODE "set(KORVEL_PACKAGING_DIR \"${KORVEL_PACKAGING_DIR}\")\nset(KORVEL_UNIT_TYPE ${KORVEL_UNIT_TYPE})")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/KorvelInstallUnit.cmake)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.sysusers DESTINATION lib/sysusers.d RENAME korvel.conf)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.pam DESTINATION /etc/pam.d RENAME korvel)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.logrotate DESTINATION /etc/logrotate.d RENAME korvel)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvel)
