#pragma once
// The console's start-up before its window opens: what this login cannot use of the files it
// shares with the server's account (one box; a configuration it cannot read then ends the
// start-up instead of running the wizard in its place), the first-run configuration when the
// server settings file is missing, then the connection loop: read the database settings, connect,
// test the schema version and upgrade a "1.0" database to "1.1" (with a running server stopped
// first and started again afterwards), or run the configuration wizard again. Every box goes
// through MessageBoxes and the wizard through the launcher.
#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/dialogs/console_context.h"
#include "console/dialogs/shared_files_setup.h"

namespace korvel::console {

struct StartupParts {
  ConsoleState& state;
  DialogLauncher& launcher;
  common::ui::MessageBoxes& messages;
  ServerControl& server;
  // How long the upgrade waits for a running server to stop: tries times interval.
  int stopTries = 10;
  std::chrono::milliseconds stopInterval{1000};
  // The shared files this login cannot use, one sentence each (tests replace it).
  std::function<std::vector<std::string>()> sharedAccessProblems = ConsoleSharedAccessProblems;
};

// True with state.DbConnection connected to a "1.1" database; false when the console is to
// end (the person cancelled, or a failure was shown).
bool ConnectAtStartup(const StartupParts& parts);

// What the person is told when the database named in the settings file cannot be opened:
// type 1 names the file, any other type the PostgreSQL source. The name is put in as it is.
QString ConnectionFailureText(int databaseType, const std::string& where);

}  // namespace korvel::console
