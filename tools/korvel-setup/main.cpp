// SPDX-License-Identifier: Apache-2.0
// korvel-setup: the first configuration of a server machine without the console.
//
//   korvel-setup [--data-folder DIR] [--admin-password-stdin | --admin-password PASSWORD]
//
// --data-folder   the common data folder to configure (as KORVEL_COMMON_APPDATA); the files go
//                 to its Korvel folder
// --admin-password-stdin  reads the admin user's new password from the first line of stdin
// --admin-password        the same from the command line (visible to other local users)
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/system/file_modes.h"
#include "tools/korvel-setup/setup.h"

namespace {

constexpr const char* kUsage =
    "usage: korvel-setup [--data-folder DIR] [--admin-password-stdin | --admin-password PASSWORD]\n"
    "       korvel-setup --help | --version\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // What it makes is never for others; the group's modes are set explicitly.
  ::umask(korvel::platform::sys::kServiceUmask);
  korvel::tools::SetupOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data-folder" && i + 1 < argc) {
      options.dataFolder = argv[++i];
    } else if (arg == "--admin-password" && i + 1 < argc) {
      options.adminPassword = argv[++i];
    } else if (arg == "--admin-password-stdin") {
      std::string line;
      if (!std::getline(std::cin, line)) {
        std::fprintf(stderr, "korvel-setup: no password on standard input\n");
        return 1;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      options.adminPassword = line;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("korvel-setup %s\n", KORVEL_VERSION_TEXT);
      return 0;
    } else {
      std::fprintf(stderr, "korvel-setup: unknown argument \"%s\"\n", arg.c_str());
      return Usage();
    }
  }
  korvel::tools::SetupReport report;
  std::string error;
  if (!korvel::tools::RunSetup(options, report, error)) {
    std::fprintf(stderr, "korvel-setup: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s %s\n", report.createdConfiguration ? "Created" : "Kept", report.iniFile.c_str());
  if (!report.databaseFile.empty()) std::printf("Database: %s\n", report.databaseFile.c_str());
  std::printf("%s TLS certificate %s\n", report.createdCertificate ? "Created" : "Kept",
              report.certificateFile.c_str());
  if (report.setAdminPassword) std::printf("Set the password of the user admin.\n");
  return 0;
}
