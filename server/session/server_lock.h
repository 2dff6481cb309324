// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's one process-wide lock. It serialises the data calls that write (and the steps
// of an item read or upload that must not interleave with a write); reads through a session's
// own database connection run without it (session_data_ops.h gives the rule). It is
// re-entrant. It is never held across socket input or output, item file writing, an
// operating-system password check, a database connect or a wait for a thread.
#include <mutex>

namespace korvel::server {

std::recursive_mutex& ServerLock();

using ServerLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace korvel::server
