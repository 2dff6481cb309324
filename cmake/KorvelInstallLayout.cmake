# SPDX-License-Identifier: Apache-2.0
# Where cmake --install puts what the programs look for at run time, below the prefix. The
# programs find the help pages and the server program from the folder they are installed in,
# by the relative paths computed here, so that any prefix given at install time works.
include(GNUInstallDirs)
set(KORVEL_ADDIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/korvel)
set(KORVEL_HELP_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/korvel/help)
file(RELATIVE_PATH KORVEL_HELP_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KORVEL_HELP_INSTALL_DIR})
file(RELATIVE_PATH KORVEL_HELP_FROM_ADDIN ${CMAKE_INSTALL_PREFIX}/${KORVEL_ADDIN_INSTALL_DIR}
     ${CMAKE_INSTALL_PREFIX}/${KORVEL_HELP_INSTALL_DIR})
file(RELATIVE_PATH KORVEL_SERVER_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_SBINDIR}/KorvelServer)
