// SPDX-License-Identifier: Apache-2.0
#pragma once
// The files of the Korvel folder that the server (under its system account) and the
// administrator's console (under a person's login) share through the group "korvel"
// (platform/system/file_modes.h):
//
//   Korvel/, Data/, Log/, run/     folders 02770: the group writes, new entries keep the group
//   KorvelServer.ini               0660   both write
//   Data/Korvel.db, -wal, -shm     0660   both write (SQLite gives the journals the database's mode)
//   run/*.lock                     0660   both make and lock them
//   secret.key                     0640   the machine key: the group reads it
//   Log/*.log                      0640   each side writes its own
//   tls/, its key and certificate  02750, 0640, 0644   read by the server
//   Data/Items/                    0750   the item store's, the service's alone
//
// PrepareSharedFolder sets this up (korvel-setup, and the console's configuration wizard, call
// it); CheckSharedAccess tells, at start-up, which file this account cannot use and the one
// command that fixes it.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvel::platform::sys {

// Which program asks: the two need different things of some files.
enum class SharingSide { kServer, kConsole };

enum class AccessNeed { kNone, kRead, kReadWrite };

// One entry of the table above, below the Korvel folder.
struct SharedEntry {
  std::string relativePath;  // "" for the Korvel folder itself
  bool folder = false;
  mode_t mode = 0;
  AccessNeed server = AccessNeed::kNone;
  AccessNeed console = AccessNeed::kNone;
};
// The table, for a database file at Data/Korvel.db or elsewhere below the Korvel folder
// (databasePath relative to it; empty: no SQLite database).
std::vector<SharedEntry> SharedEntries(const std::string& databasePath = "Data/Korvel.db");

// What stat() says of a file, and who asks: enough to decide by the mode bits.
struct FileFacts {
  bool exists = false;
  bool folder = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::string groupName;  // of group, or its number
};
struct AccountFacts {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
  std::string name;
  bool sharedGroupExists = false;  // the group "korvel" exists on this machine
  bool inSharedGroup = false;      // the account is a member of it (now, in this process)
};
FileFacts StatFile(const std::string& path);
// The account of this process.
AccountFacts ThisAccount();

// Whether the mode bits let the account read (and write) the file; a folder also needs the
// search bit. The superuser may do anything.
bool Allows(const FileFacts& file, const AccountFacts& account, AccessNeed need);

// Empty when the account may use the file as it needs to; otherwise one sentence: the file,
// what is missing, the account and the group needed, and the one command that fixes it
// ("adduser NAME korvel" and a new login when only the membership is missing; otherwise
// "korvel-setup", run as root, which sets the modes and group again).
std::string DescribeAccessProblem(const std::string& path, const FileFacts& file, const AccountFacts& account,
                                  AccessNeed need, mode_t expectedMode, const std::string& setupCommand);

// Every problem this process has with the shared files under the Korvel folder, for its side.
// setupCommand: the command that sets the modes up again (korvel-setup with its options).
std::vector<std::string> CheckSharedAccess(const std::string& korvelFolder, SharingSide side,
                                           const std::string& databasePath = "Data/Korvel.db",
                                           const std::string& setupCommand = "korvel-setup");

// Creates the folders of the table and gives every entry that exists its mode and the group
// "korvel" (or, where that group does not exist, the group of this process); run as root with
// the account "korvel" present, also that owner. Never follows a symbolic link, and never opens
// the files it changes (it names them with O_PATH descriptors), so that a database connection
// of this process keeps its locks across the call. False with the first failure in error; the
// other entries are still set.
bool PrepareSharedFolder(const std::string& korvelFolder, std::string& error,
                         const std::string& databasePath = "Data/Korvel.db");

// Makes the system account and group "korvel" (packaging/korvel.sysusers) with
// systemd-sysusers when either is missing. True when both exist afterwards.
bool MakeServiceAccount(const std::string& sysusersProgram, std::chrono::milliseconds timeout, std::string& error);

}  // namespace korvel::platform::sys
