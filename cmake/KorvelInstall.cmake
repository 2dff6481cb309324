# install(): the programs, the systemd unit with the system account, the PAM service, the
# logrotate snippet, and the add-in library once it is built. With the usual prefix /usr the
# configuration files go to /etc.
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
if(TARGET KorvelOLAddin)
  install(TARGETS KorvelOLAddin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvel)
endif()

# The unit of the installed program; the data folder is the default /var/lib/Korvel.
if(SYSTEMD_FOUND)
  set(KORVEL_UNIT_TYPE notify)
else()
  set(KORVEL_UNIT_TYPE simple)
endif()
set(KORVEL_SERVER_PROGRAM ${CMAKE_INSTALL_FULL_SBINDIR}/KorvelServer)
set(KORVEL_SERVICE_USER korvel)
set(KORVEL_DATA_FOLDER_LINES "StateDirectory=Korvel\nStateDirectoryMode=2770\nReadWritePaths=/var/lib/Korvel")
configure_file(${KORVEL_PACKAGING_DIR}/KorvelService.service.in ${KORVEL_GENERATED_DIR}/KorvelService.service @ONLY)
install(FILES ${KORVEL_GENERATED_DIR}/KorvelService.service DESTINATION lib/systemd/system)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.sysusers DESTINATION lib/sysusers.d RENAME korvel.conf)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.pam DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/pam.d RENAME korvel)
install(FILES ${KORVEL_PACKAGING_DIR}/korvel.logrotate DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d
        RENAME korvel)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvel)
