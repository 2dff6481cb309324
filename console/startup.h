// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's start-up before its window opens: a box for each shared file of the Korvel
// folder this account cannot use as the console needs (start-up goes on, and what then fails
// says so itself; but a configuration it cannot read ends the start-up instead of running the
// wizard in its place), the first-run configuration when the server settings file is missing,
// then the connection loop: read the database settings, connect,
// test the schema version and upgrade a "1.0" database to "1.1" (with a running server stopped
// first and started again afterwards), or run the configuration wizard again. Every box goes
// through MessageBoxes and the wizard through the launcher.
#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/dialogs/console_context.h"

namespace korvel::console {

// The console's side of common::SharedAccessProblems.
std::vector<std::string> ConsoleSharedAccessProblems(int databaseType, const std::string& databaseFile);

struct StartupParts {
  ConsoleState& state;
  DialogLauncher& launcher;
  common::ui::MessageBoxes& messages;
  ServerControl& server;
  // How long the upgrade waits for a running server to stop: tries times interval.
  int stopTries = 10;
  std::chrono::milliseconds stopInterval{1000};
  // The problems this account has with the shared files, for the database the settings name
  // (type -1: the settings could not be read); common/shared_access.h by default.
  std::function<std::vector<std::string>(int databaseType, const std::string& databaseFile)> sharedAccessProblems =
      ConsoleSharedAccessProblems;
};

// True with state.DbConnection connected to a "1.1" database; false when the console is to
// end (the person cancelled, or a failure was shown).
bool ConnectAtStartup(const StartupParts& parts);

// What the person is told when the database named in the settings file cannot be opened:
// type 1 names the file, any other type the PostgreSQL source. The name is put in as it is.
QString ConnectionFailureText(int databaseType, const std::string& where);

}  // namespace korvel::console
