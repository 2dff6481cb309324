# SPDX-License-Identifier: Apache-2.0
# Runs at install time (install(SCRIPT), after the module is in place): registers the installed
# add-in for every user of the machine. The module's own registration (KorvelHost --register
# MODULE --machine) writes the manifest into /usr/share/KorvelHost/addins/, or into the folder
# $KORVEL_HOST_MACHINE_ADDINS names, both below $DESTDIR when that is set. The manifest then
# names the module where the installed system will have it, not where DESTDIR stages it.
# KORVEL_HOST_PROGRAM and KORVEL_ADDIN_MODULE (relative to the prefix) come from
# cmake/KorvelInstall.cmake.
set(module "${CMAKE_INSTALL_PREFIX}/${KORVEL_ADDIN_MODULE}")
set(folder "/usr/share/KorvelHost/addins")
if(NOT "$ENV{KORVEL_HOST_MACHINE_ADDINS}" STREQUAL "")
  set(folder "$ENV{KORVEL_HOST_MACHINE_ADDINS}")
endif()
set(folder "$ENV{DESTDIR}${folder}")
message(STATUS "Registering: ${module} in ${folder}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "KORVEL_HOST_MACHINE_ADDINS=${folder}"
          ${KORVEL_HOST_PROGRAM} --register "$ENV{DESTDIR}${module}" --machine
  RESULT_VARIABLE result
  ERROR_VARIABLE output
  OUTPUT_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The add-in could not be registered for the machine: ${output}")
endif()
# The registration records the module it loaded; the installed system has it at ${module}.
set(manifest "${folder}/KORVELOLAddin.OutlookAddin.addin")
file(READ "${manifest}" text)
string(REGEX REPLACE "\nInprocServer32=[^\n]*" "\nInprocServer32=${module}" text "${text}")
file(WRITE "${manifest}" "${text}")
