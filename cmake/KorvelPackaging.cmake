# SPDX-License-Identifier: Apache-2.0
# The service files shipped under packaging/: the systemd unit, the system account
# (sysusers.d), the PAM service and the logrotate snippet. KorvelServer -i writes the same
# unit and account from the texts built into platform/system, so there is one copy of each.
set(KORVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KORVEL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(READ ${KORVEL_PACKAGING_DIR}/KorvelService.service.in KORVEL_UNIT_TEMPLATE)
file(READ ${KORVEL_PACKAGING_DIR}/korvel.sysusers KORVEL_SYSUSERS_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/cmake/packaging_texts.h.in
               ${KORVEL_GENERATED_DIR}/platform/system/packaging_texts.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${KORVEL_PACKAGING_DIR}/KorvelService.service.in ${KORVEL_PACKAGING_DIR}/korvel.sysusers)
