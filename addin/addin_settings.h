// SPDX-License-Identifier: Apache-2.0
#pragma once
// AddinSettings: every setting of the add-in as one value. CAddinConfig (addin_config.h) holds
// the live one behind its mutex; a run takes a copy at its start and reads that copy.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "addin/server_records.h"

namespace korvel::addin {

// What a failed connect or login does.
enum OnFailureChoice : std::int32_t {
  kRetrySilently = 0,  // the next run tries again
  kPromptForDetails = 1,
  kDisableAutoSync = 2,  // until the add-in starts again
};

struct AddinSettings {
  std::string serverAddress;
  std::int32_t port = 8088;
  std::int32_t sslPort = 8090;
  std::string userName;
  std::int32_t myUserId = 0;  // the user id of the last good login
  std::string password;
  std::string serverGuid;  // the server's identifier seen at configuration
  std::int32_t onFailureChoice = kRetrySilently;
  // This process's private temporary folder, with a trailing '/' (see CAddinConfig).
  std::string tempFolder;
  std::int32_t showProgress = 1;
  std::int32_t autoHide = 0;
  std::int32_t markUnread = 0;
  std::int32_t dismissReminders = 0;
  // From the server at each login.
  std::string serverTime;
  std::int32_t clientMaySetInterval = 0;  // ClientEditSyncFrequency
  std::int32_t serverInterval = 0;        // SyncFrequency, minutes
  std::int32_t otherAttachmentsFlag = 0;  // 1: attachments of items other than e-mail travel
  std::int32_t emailAttachmentsFlag = 0;  // 2: e-mail attachments travel
  std::int32_t calendarWeeks = 0;         // appointments older than this many weeks stay out; 0 all
  std::vector<UserListEntry> users;
  std::string serverVersion;  // the second word of the server's Version reply
  // The user's choices.
  std::int32_t localIntervalOn = 0;
  std::int32_t localInterval = 3;  // minutes
  std::int32_t conflictPrompt = 1;
  std::string servers;  // [Connection] Servers: addresses used before, comma-separated
  std::string defaultPort = "8088";
  std::int32_t configured = 0;  // the wizard completed; nothing synchronises before
  // Kept by the folder tree.
  std::string publicRootEntryId;
  std::string ownerContainerEntryId;
  // [LogInfo] of KorvelClient.ini as read at start-up (and changed by the settings page).
  std::int32_t logging = 0;
  std::int32_t logDetail = 0;
  std::string logPath;
  // Lists filled from the store at start-up.
  std::vector<std::string> excludedNames;    // never offered for sharing
  std::vector<std::string> publicRootNames;  // local roots the tree skips
  std::vector<std::string> preselectedIds;   // checked by default in the wizard
  std::unordered_set<std::string> defaultFolderIds;  // upper case
  // The stored password is sealed but could not be opened here: it must be entered again.
  bool passwordUnreadable = false;

  // Minutes between automatic runs: the local interval when the server lets the client set
  // one and the user chose one above 0; else the server's interval when it is above 0; else 5.
  std::int32_t GetSyncInterval() const;
  // True when the attachments of an item of this type are left out of a transfer.
  bool SkipsAttachments(std::int32_t itemType) const;
  // -1 "Public Folders"; a listed user "Full Name(user)"; anyone else empty.
  std::string GetOwnerDisplayName(std::int32_t ownerId) const;
  bool IsDefaultFolder(std::string_view entryId) const;
  bool IsPublicRoot(std::string_view entryId) const;
  bool IsExcludedName(std::string_view folderName) const;
  // The servers list split at ','.
  std::vector<std::string> GetServerList() const;
};

}  // namespace korvel::addin
