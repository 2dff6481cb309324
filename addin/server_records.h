// SPDX-License-Identifier: Apache-2.0
#pragma once
// Records that the server connection fills from replies or takes for requests. They belong to
// the synchronisation and the settings, which own them; the connection only reads and writes
// their fields.
#include <cstdint>
#include <string>
#include <vector>

#include "addin/ole_date.h"

namespace korvel::addin {

// One folder of the GetListFolders reply, in the server's order.
struct ServerFolderRecord {
  std::int32_t ID = 0;
  std::string FolderName;
  std::int32_t ParentID = -1;  // -1 for a top-level folder
  std::int32_t UserID = -1;    // owner; -1 for public folders
  std::int32_t FolderType = 0;
  std::string TimeStamp;       // 17-digit UTC text
  std::int32_t Access = 0;
};

// One line of the GetListItems reply.
struct RemoteItemRecord {
  std::int32_t ItemID = 0;
  std::string TimeStamp;  // 17-digit UTC text
};

// An item as it travels to and from the server: data is the item's uncompressed bytes.
struct ItemPayload {
  std::int32_t ItemID = 0;
  std::int32_t UserID = 0;
  std::int32_t FolderID = 0;
  std::string TimeStamp;
  std::vector<std::uint8_t> data;
  std::int32_t dataSize = 0;  // bytes of data
};

// One folder of a CommitFolders request; Result becomes 1, with the returned TimeStamp, for
// each folder the server answered.
struct CommitEntry {
  std::int32_t ID = 0;
  std::int32_t ParentID = -1;
  std::string FolderName;
  OleDate TimeStamp = 0;
  std::int32_t Result = 0;
};

// The body of a NewFolder request.
struct NewFolderRequest {
  std::string FolderName;
  std::int32_t ParentID = -1;
  std::int32_t Owner = 0;
  std::int32_t FolderType = 0;
  std::int32_t FolderTypeEx = 0;
  std::string Description;
  std::int32_t SystemFolder = 0;
};

// One user of the GetListUsers reply.
struct UserListEntry {
  std::int32_t ID = 0;
  std::string UserName;
  std::string FullName;
};

}  // namespace korvel::addin
