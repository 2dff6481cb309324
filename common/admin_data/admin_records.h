// SPDX-License-Identifier: Apache-2.0
#pragma once
// Records the console's data methods fill for their callers. The maps keep the first entry
// inserted for a key: a later insert of the same key changes nothing (use try_emplace).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvel::common {

using IdList = std::vector<std::int32_t>;
// ID to name, ascending by ID.
using IdNameMap = std::map<std::int32_t, std::string>;

struct UserRecord {
  std::int32_t ID = 0;
  std::string UserName;
  std::string strPassword;  // the stored form: digest, "-1" or empty
  std::string Modified;
  std::string FullName;
  std::string Email;
  std::string LastLogon;
};

// What UpdateUser writes over one user's row. The texts are named fields so that no caller
// can pass them in another order; callers name the fields they set ({.UserName = ...}).
struct UserChange {
  std::string UserName{};
  std::string FullName{};
  std::string Email{};
  std::string Password{};  // the stored form: digest, "-1" or empty (stored as NULL)
  bool NameChanged = false;  // the name is checked against the other users first
  bool PasswordChanged = false;  // without it the stored password stays
};

struct FolderRow {
  std::int32_t ID = 0;
  std::string FolderName;
  std::int32_t FolderType = 0;
};

// One right on a folder, as read for a folder and its parents.
struct FolderAccessEntry {
  std::int32_t RoutingID = 0;
  std::int32_t ScrID = 0;
  std::string HolderName;  // empty when the look-up found nothing
  std::int32_t ScrType = 0;  // 0 user, any other value a group
  std::int32_t AccessLevel = 0;
  std::int32_t Parent = 0;  // Parent of the folder that carries the row
  std::int32_t InheritParentAccess = 0;
  std::uint8_t OwnRow = 0;  // 1: on the folder asked for; 0: from a parent
  std::uint8_t Resolved = 0;  // 1 once the name was looked up and the walk up made
};
// (ScrID, ScrType) to the first row found for that holder.
using FolderAccessKey = std::pair<std::int32_t, std::int32_t>;
using FolderAccessMap = std::map<FolderAccessKey, FolderAccessEntry>;

// One sharing row of a user: all his folders shared with a user (1) or a group (2).
struct UserShareEntry {
  std::int32_t TargetID = 0;
  std::int32_t AccessLevel = 0;
  std::int32_t TargetType = 0;
};
// (TargetID, TargetType) to the entry.
using UserShareKey = std::pair<std::int32_t, std::int32_t>;
using UserShareMap = std::map<UserShareKey, UserShareEntry>;

// User ID to access level.
using MemberLevelMap = std::map<std::int32_t, std::int32_t>;

struct SharedUserEntry {
  std::int32_t UserID = 0;
  std::string UserName;
  std::int32_t AccessLevel = 0;
};
using SharedUserMap = std::map<std::int32_t, SharedUserEntry>;

struct FolderListRow {
  std::int32_t ID = 0;
  std::string FolderName;
  std::int32_t Parent = 0;
  std::int32_t UserID = 0;
  std::int32_t FolderType = 0;
  std::string LastItemUpdate;
  std::int32_t AccessLevel = 0;  // 0: listed only as the parent of a reachable folder
};
using FolderListMap = std::map<std::int32_t, FolderListRow>;

// The options of the Settings row that the settings sheet edits.
struct SettingsRecord {
  std::int32_t ID = 0;
  std::int32_t SyncFrequency = 0;
  std::int32_t ClientEditSyncFrequency = 0;
  std::int32_t UseSSL = 0;
  std::int32_t SSLPort = 0;
  std::string IP;
  std::int32_t Port = 0;
  std::int32_t LogComms = 0;
  std::int32_t SyncPrivateItems = 0;
  std::int32_t SyncAttachments = 0;
  std::int32_t SyncAppointments = 0;
  std::int32_t UserCanAdminFolderAcces = 0;
};

}  // namespace korvel::common
