# install(): the programs, the systemd unit with the system account, the PAM service, the
# logrotate snippet, and the add-in library with its registration for the machine.
include(GNUInstallDirs)

foreach(program KorvelServer korvel-setup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  endif()
endforeach()
foreach(program KorvelAdministrator KorvelHost korvel-store)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The add-in, registered for every user of the machine (component "addin"): the module's own
# registration, run through the KorvelHost of this build, writes its manifest into
# /usr/share/KorvelHost/addins/ (cmake/KorvelInstallAddin.cmake).
if(TARGET KorvelOLAddin)
  install(TARGETS KorvelOLAddin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvel COMPONENT addin)
  if(TARGET KorvelHost)
    install(CODE "set(KORVEL_HOST_PROGRAM \"$<TARGET_FILE:KorvelHost>\")
set(KORVEL_ADDIN_MODULE \"${CMAKE_INSTALL_LIBDIR}/korvel/$<TARGET_FILE_NAME:KorvelOLAddin>\")"
            COMPONENT addin)
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/KorvelInstallAddin.cmake COMPONENT addin)
  endif()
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
