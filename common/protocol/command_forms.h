// SPDX-License-Identifier: Apache-2.0
#pragma once
// The texts of requests and replies of the command protocol, formatted in one place for both
// ends. Each text is sent with SendLine (its LFs become line ends).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/protocol_words.h"

namespace korvel::common::protocol {

// The command word of a line: its leading part up to the first blank, \x01 or the end.
std::string_view CommandWord(std::string_view line);

// --- Requests (add-in to server) ---

// "Login\x01<name>\x01<password>"; an empty password is sent as "NULL".
std::string FormatLoginCommand(std::string_view userName, std::string_view password);
// "<word>" followed by " <n>" per number, e.g. "GetItem 42", "SetFolderAccess 5 3 7".
std::string FormatCommand(std::string_view word, std::initializer_list<std::int64_t> numbers = {});

struct NewFolderBody {
  std::string folderName;
  std::int32_t parentId = 0;
  std::int32_t owner = 0;
  std::int32_t folderType = 0;
  std::int32_t folderTypeEx = 0;
  std::string description;
  std::int32_t systemFolder = 0;
};
// The NewFolder body: "FolderName\x01%s\nParentID\x01%ld\nOwner\x01%ld\nFolderType\x01%ld\n
// FolderTypeEx\x01%ld\nDescription\x01%s\nSystemFolder\x01%ld\nEnd\x01".
std::string FormatNewFolderBody(const NewFolderBody& body);
// "NewFolder\n" followed by the body.
std::string FormatNewFolderCommand(const NewFolderBody& body);

struct CommitLine {
  std::int32_t folderId = 0;
  std::int32_t parentId = 0;
  std::string name;
};
// "CommitFolders\n", one "%d\x01%d\x01%s\n" per folder, then "End\x01".
std::string FormatCommitFoldersCommand(const std::vector<CommitLine>& lines);

// --- Replies (server to add-in) ---

// "Version <schema version> V1.0".
std::string FormatVersionReply(std::string_view schemaVersion, std::string_view serverVersion = kServerVersionText);
// "OK <value>" and "OK <a> <b> ..." replies.
std::string FormatOkReply(std::string_view value);
std::string FormatOkReply(std::initializer_list<std::int64_t> numbers);
// One GetListFolders record, ending "End\x01\n".
std::string FormatFolderRecord(std::int32_t id, std::int32_t parentId, std::int32_t userId, std::string_view timeStamp,
                               std::int32_t folderType, std::int32_t access, std::string_view folderName);
// One GetListUsers line "%ld\x01%s\x01%s\n".
std::string FormatUserLine(std::int32_t id, std::string_view userName, std::string_view fullName);
// One GetListItems or CommitFolders result line "%ld %s\n".
std::string FormatIdStampLine(std::int32_t id, std::string_view timeStamp);

}  // namespace korvel::common::protocol
