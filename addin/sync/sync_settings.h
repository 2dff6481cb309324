#pragma once
// What the folder tree, the share merge and the folder synchronisation read from the add-in's
// settings: a plain value that a run takes at its start (and again after the server's settings
// were fetched), so that the worker never reads the settings object while the user interface
// may change it.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "addin/server_records.h"

namespace korvel::addin {

struct SyncSettings {
  std::int32_t myUserId = 0;
  // The add-in finished its first configuration: shares already on the server are not created
  // again.
  bool configured = false;
  // Users of the server (GetListUsers), for owners' display names.
  std::vector<UserListEntry> users;

  // Server options: calendar window in weeks (0 = all items), attachment flags.
  std::int32_t calendarWeeks = 0;
  std::int32_t emailAttachmentsFlag = 0;  // 2: e-mail attachments travel
  std::int32_t otherAttachmentsFlag = 0;  // 1: attachments of other items travel
  // The user's options.
  bool markUnread = false;
  bool dismissReminders = false;
  bool conflictPrompt = true;

  // Kept by the folder tree and handed back through SyncSettingsWriteBack.
  std::string publicRootEntryId;
  std::string ownerContainerEntryId;

  // Names of folders below the store's root that are never loaded (Deleted Items, Outbox).
  std::vector<std::string> excludedNames;
  // Entry ids of the folders ticked by default before the first configuration.
  std::vector<std::string> preselectedIds;
  // Entry ids of the store's default folders (sent as SystemFolder).
  std::unordered_set<std::string> defaultFolderIds;
};

// Where the tree hands back the entry ids it keeps, at once (the caller saves them).
struct SyncSettingsWriteBack {
  std::function<void(const std::string&)> setPublicRootEntryId;
  std::function<void(const std::string&)> setOwnerContainerEntryId;
};

// "Public Folders" for -1; "Full name(user name)" of a listed user; otherwise empty.
std::string OwnerDisplayName(const SyncSettings& settings, std::int32_t ownerId);

}  // namespace korvel::addin
