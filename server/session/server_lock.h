#pragma once
// The server's one process-wide lock. It serialises every data call of a session (and the
// creation of its data access), as the server has always done; it is re-entrant, like the
// critical section it stands for. It is never held across socket input or output, an
// operating-system password check, a database connect or a wait for a thread.
#include <mutex>

namespace korvel::server {

std::recursive_mutex& ServerLock();

using ServerLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace korvel::server
