// SPDX-License-Identifier: Apache-2.0
#pragma once
// Command words, reply tokens and separators of the line protocol between add-in and server.
#include <string_view>

namespace korvel::common::protocol {

// Command words (compared exactly, case-sensitive). No word is a prefix of another.
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kGetServerGUID = "GetServerGUID";
inline constexpr std::string_view kLogin = "Login";
inline constexpr std::string_view kGetServerTime = "GetServerTime";
inline constexpr std::string_view kGetClientOptions = "GetClientOptions";
inline constexpr std::string_view kGetServerOptions = "GetServerOptions";
inline constexpr std::string_view kGetListUsers = "GetListUsers";
inline constexpr std::string_view kGetListFolders = "GetListFolders";
inline constexpr std::string_view kSetCurrentFolder = "SetCurrentFolder";
inline constexpr std::string_view kGetListItems = "GetListItems";
inline constexpr std::string_view kGetItem = "GetItem";
inline constexpr std::string_view kNewItem = "NewItem";
inline constexpr std::string_view kUpdateItem = "UpdateItem";
inline constexpr std::string_view kDeleteItem = "DeleteItem";
inline constexpr std::string_view kNewFolder = "NewFolder";
inline constexpr std::string_view kDeleteFolder = "DeleteFolder";
inline constexpr std::string_view kGetFolderAccess = "GetFolderAccess";
inline constexpr std::string_view kSetFolderAccess = "SetFolderAccess";
inline constexpr std::string_view kCommitFolders = "CommitFolders";

// Separators.
inline constexpr char kFieldSeparator = '\x01';  // Login, body lines, user lines, frame headers
inline constexpr char kWordSeparator = ' ';

// Reply tokens (the first characters of a reply line).
inline constexpr std::string_view kOkValuePrefix = "OK ";  // success with values
inline constexpr std::string_view kOkList = "OK\x01";      // a list follows
inline constexpr std::string_view kOkListEnd = "OK\x02";   // end of a list
inline constexpr std::string_view kOkDone = "OK\x03";      // success without a value
inline constexpr std::string_view kOkGoAhead = "OK\x04";   // send the item frame now
inline constexpr std::string_view kNoFailed = "NO\x01";        // 100
inline constexpr std::string_view kNoNothing = "NO\x02";       // 101 and statuses without a token
inline constexpr std::string_view kNoNotLoggedIn = "NO\x03";   // 105
inline constexpr std::string_view kNoPermission = "NO\x04";    // 104
inline constexpr std::string_view kNoPassword = "NO\x05";      // 106
inline constexpr std::string_view kNoFrame = "NO\x06";         // an uploaded frame was unreadable
inline constexpr std::string_view kNoConnection = "NO\x07";    // 103 of an upload
inline constexpr std::string_view kNoUser = "NOUSER\x01";      // 107
inline constexpr std::string_view kUnknownError = "Unknown error";

// A body (NewFolder, CommitFolders) ends at a line that begins with this.
inline constexpr std::string_view kBodyEnd = "End\x01";
// The password sent for an empty one.
inline constexpr std::string_view kEmptyPassword = "NULL";
// The server's version word in the version reply.
inline constexpr std::string_view kServerVersionText = "V1.0";

// Field names of a NewFolder body and of a GetListFolders record.
inline constexpr std::string_view kFieldFolderName = "FolderName";
inline constexpr std::string_view kFieldParentID = "ParentID";
inline constexpr std::string_view kFieldOwner = "Owner";
inline constexpr std::string_view kFieldFolderType = "FolderType";
inline constexpr std::string_view kFieldFolderTypeEx = "FolderTypeEx";
inline constexpr std::string_view kFieldDescription = "Description";
inline constexpr std::string_view kFieldSystemFolder = "SystemFolder";
inline constexpr std::string_view kFieldID = "ID";
inline constexpr std::string_view kFieldUserID = "UserID";
inline constexpr std::string_view kFieldTimeStamp = "TimeStamp";
inline constexpr std::string_view kFieldAccess = "Access";

}  // namespace korvel::common::protocol
