// SPDX-License-Identifier: Apache-2.0
#pragma once
// The signal that makes a running server read its logging switch from KorvelServer.ini again
// before each log line: the named object "Global\\KORVEL_SERVER_LOG". The console creates it the
// first time the logging setting is saved and holds it until the process ends; the lock file
// that stands for it is one the server's account can open (platform/system/named_object.h).
//
// Thread rule: UI thread only (the console's).
#include <string>

namespace korvel::console {

enum class ServerLogSignal {
  kCreated,        // made now; held until the process ends
  kAlreadyRaised,  // held already, by this process or another
  kFailed,         // could not be made; error says why
};

ServerLogSignal RaiseServerLogSignal(std::string& error);

// Tests: lets go of the object this process holds.
void ReleaseServerLogSignalForTesting();

}  // namespace korvel::console
