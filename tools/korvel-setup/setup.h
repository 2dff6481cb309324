// SPDX-License-Identifier: Apache-2.0
#pragma once
// The first configuration of a server machine without the console: KorvelServer.ini for an
// SQLite database with items in files, the database itself, a self-signed certificate for
// the TLS port, and optionally the admin user's password. Each step runs only when its
// result is missing, so running it again changes nothing but what is asked. Every run sets the
// modes and the group of the shared files again (platform/system/shared_files.h).
#include <optional>
#include <string>

namespace korvel::tools {

struct SetupOptions {
  // The common data folder to use (the Korvel folder goes below it); empty: the machine's.
  std::string dataFolder;
  std::optional<std::string> adminPassword;
  // The server's logging switch written with a new configuration.
  int serverLog = 1;
};

struct SetupReport {
  bool createdConfiguration = false;
  bool createdCertificate = false;
  bool setAdminPassword = false;
  std::string iniFile;
  std::string databaseFile;
  std::string certificateFile;
  std::string logFile;
};

bool RunSetup(const SetupOptions& options, SetupReport& report, std::string& error);

// Sets the admin user's password digest in the configured database.
bool SetAdminPassword(const std::string& password, std::string& error);

}  // namespace korvel::tools
