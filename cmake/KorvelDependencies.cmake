# SPDX-License-Identifier: Apache-2.0
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(glog 0.6 REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# Unicode case folding for the name rule.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# The host's ribbon descriptions (expat) and the iCalendar files it imports (libical).
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
find_library(PAM_LIBRARY pam REQUIRED)
find_path(PAM_INCLUDE_DIR security/pam_appl.h REQUIRED)
add_library(korvel_pam INTERFACE)
target_link_libraries(korvel_pam INTERFACE ${PAM_LIBRARY})
target_include_directories(korvel_pam SYSTEM INTERFACE ${PAM_INCLUDE_DIR})
pkg_check_modules(SYSTEMD IMPORTED_TARGET libsystemd)

if(KORVEL_GUI)
  # Qt targets turn on AUTOMOC/AUTORCC for themselves.
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
else()
  find_package(Qt6 6.4 QUIET COMPONENTS Core)
endif()
