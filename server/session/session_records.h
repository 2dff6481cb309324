// SPDX-License-Identifier: Apache-2.0
#pragma once
// Records handed between a command session and its data access.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvel::server {

struct UserListRow {
  std::int32_t ID = 0;
  std::string UserName;
  std::string FullName;
};

// One folder of a user's folder list.
struct ServerFolderRow {
  std::int32_t ID = 0;
  std::string FolderName;
  std::int32_t Parent = 0;
  std::int32_t UserID = 0;  // owner, -1 for a public folder
  std::int32_t FolderType = 0;
  std::string LastItemUpdate;
  std::int32_t AccessLevel = 0;
};
// Folder ID to row, sent in ascending ID; inserting a present ID keeps the present row.
using ServerFolderMap = std::map<std::int32_t, ServerFolderRow>;

struct ItemListRow {
  std::int32_t ID = 0;
  std::string LastItemUpdate;
};

// The fields of a NewFolder body.
struct FolderRequest {
  std::int32_t ID = 0;  // out: the new folder's ID
  std::string FolderName;
  std::int32_t ParentID = 0;
  std::int32_t Owner = 0;
  std::int32_t FolderType = 0;
  std::int32_t FolderTypeEx = 0;
  std::string Description;
  std::int32_t SystemFolder = 0;
  std::string TimeStamp;  // out: the new folder's 17-digit stamp
};

// One CommitFolders body line.
struct CommitFolderEntry {
  std::int32_t FolderID = 0;
  std::int32_t ParentID = 0;
  std::string Name;
  std::string TimeStamp;  // out
};

// Kinds of an item upload.
inline constexpr int kUploadUpdate = 0;
inline constexpr int kUploadNew = 1;

}  // namespace korvel::server
