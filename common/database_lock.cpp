// SPDX-License-Identifier: Apache-2.0
#include "common/database_lock.h"

namespace korvel::common {

std::recursive_mutex& DatabaseLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace korvel::common
