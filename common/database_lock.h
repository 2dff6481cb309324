// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <mutex>

namespace korvel::common {
// The console's process-wide, re-entrant lock held around every database write, the schema
// creation and upgrade and the compaction.
std::recursive_mutex& DatabaseLock();
}  // namespace korvel::common
