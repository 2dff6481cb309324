// SPDX-License-Identifier: Apache-2.0
#pragma once
// Starting and stopping KorvelServer from the console: the program is run with its service
// switches ("-r" start, "-q" stop) as an argument list, never through a shell, and whether a
// server runs is the test of its named object. The main window's Start/Stop/Restart, the
// database upgrade at start-up, the configuration wizard and the compaction share it; tests
// hand the console a double.
//
// Thread rule: UI thread only. Each call blocks until the server program has ended (it waits
// for the service itself, bounded), so it returns within about a quarter of a minute.
#include <chrono>
#include <memory>
#include <string>

namespace korvel::console {

class ServerControl {
 public:
  virtual ~ServerControl() = default;

  // True while a server holds its named object.
  virtual bool IsRunning() = 0;
  // Runs the server program with "-r" / "-q". False when it could not be run, did not end in
  // time or reported a failure; error then says why. Success of "-q" means the program asked
  // the service to stop, not that it has stopped: use StopAndWait for that.
  virtual bool RequestStart(std::string& error) = 0;
  virtual bool RequestStop(std::string& error) = 0;

  // Asks a running server to stop, then tests up to tries times, interval apart, whether it
  // still runs. True when no server runs any more (also when none ran).
  bool StopAndWait(int tries, std::chrono::milliseconds interval, std::string& error);
};

// The server program beside the console's own program ("<program folder>/KorvelServer") or
// where an installation puts it (common::ServerProgramFor); where neither exists (the build
// tree), the server built with it; empty when none exists.
std::string DefaultServerProgram();

// The ServerControl that runs the given program (DefaultServerProgram() when empty).
std::unique_ptr<ServerControl> MakeServerControl(std::string serverProgram = {});

}  // namespace korvel::console
