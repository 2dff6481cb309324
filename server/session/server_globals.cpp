// SPDX-License-Identifier: Apache-2.0
#include "server/session/server_globals.h"

namespace korvel::server {

// Keeps both globals as function-local statics, created on first use, so every caller shares the
// same objects.
ServerGlobalData& ServerGlobals() {
  static ServerGlobalData data;
  return data;
}

std::atomic<bool>& ServerStopFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace korvel::server
