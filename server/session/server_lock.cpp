// SPDX-License-Identifier: Apache-2.0
#include "server/session/server_lock.h"

namespace korvel::server {

// Every call returns the same mutex, created by the first.
std::recursive_mutex& ServerLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace korvel::server
