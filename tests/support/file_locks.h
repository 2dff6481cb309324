// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether POSIX record locks of this process are still in force, seen from another process
// (a process never sees its own locks with F_GETLK).
#include <sys/types.h>

#include <string>

namespace korvel::testing {

// The byte range SQLite's shared lock on a database file covers (its SHARED_FIRST and
// SHARED_SIZE).
inline constexpr off_t kSqliteSharedFirst = 0x40000000 + 2;
inline constexpr off_t kSqliteSharedSize = 510;

// The byte of a WAL index (the "-shm" file) that SQLite's writer locks for its whole write
// transaction (WALINDEX_LOCK_OFFSET + WAL_WRITE_LOCK): a second writer needs it.
inline constexpr off_t kSqliteWalWriteLock = 120;

// Forks a child that asks whether a write lock on the range of path would conflict with a lock
// held by this process. True when it would (this process holds a lock there).
bool OtherProcessSeesLock(const std::string& path, off_t start, off_t length);

}  // namespace korvel::testing
