// SPDX-License-Identifier: Apache-2.0
#pragma once
namespace korvel::common {
// True while a server process holds the named object "Global\\KORVEL_SERVER_NAME". Never
// creates the object.
bool IsServerRunning();
}  // namespace korvel::common
