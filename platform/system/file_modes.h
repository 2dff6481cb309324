// SPDX-License-Identifier: Apache-2.0
#pragma once
// The modes of the files and folders that the server (under its own system account) and the
// administrator's console (under a person's login) share in the Korvel folder. Both accounts
// are members of the group "korvel"; the folders are setgid, so what is made in them keeps
// that group.
#include <sys/types.h>

namespace korvel::platform::sys {

inline constexpr const char* kSharedGroupName = "korvel";

// The Korvel folder and its Data, Log and run folders: the group reads and writes, new entries
// keep the group.
inline constexpr mode_t kSharedFolderMode = 02770;
// Written by both sides: the settings file, the SQLite database with its journal files, the
// named-object lock files.
inline constexpr mode_t kSharedFileMode = 0660;
// Written by one side, read by the other: the machine key that seals the stored database
// password, the log files, the TLS key and certificate.
inline constexpr mode_t kGroupReadFileMode = 0640;
// The item store's folders and files belong to the service alone; the group may read them.
inline constexpr mode_t kItemFolderMode = 0750;
inline constexpr mode_t kItemFileMode = 0640;
// What the server and korvel-setup set as their umask: nothing for others.
inline constexpr mode_t kServiceUmask = 0007;

}  // namespace korvel::platform::sys
