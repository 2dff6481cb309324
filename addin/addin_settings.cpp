// SPDX-License-Identifier: Apache-2.0
#include "addin/addin_settings.h"

#include <algorithm>

#include "platform/base/name_compare.h"
#include "platform/store/store.h"

namespace korvel::addin {

namespace {

// Answers questions about one settings value, such as the interval between runs, which attachments
// to leave out and what a folder id or name stands for. The methods only read the fields and take
// no lock, so callers use a private copy or hold the owner's mutex.
constexpr std::int32_t kDefaultSyncMinutes = 5;

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

std::int32_t AddinSettings::GetSyncInterval() const {
  // All three conditions must hold: with a local interval of 15 but the server's permission at 0,
  // a server interval of 10 wins.
  if (clientMaySetInterval != 0 && localIntervalOn != 0 && localInterval > 0) return localInterval;
  // A negative interval from the server would stop the timer for good; it counts as none.
  if (serverInterval > 0) return serverInterval;
  return kDefaultSyncMinutes;
}

bool AddinSettings::SkipsAttachments(std::int32_t itemType) const {
  if (itemType == platform::store::kMailItem || itemType == platform::store::kPostItem)
    return emailAttachmentsFlag != 2;
  return otherAttachmentsFlag != 1;
}

std::string AddinSettings::GetOwnerDisplayName(std::int32_t ownerId) const {
  if (ownerId == -1) return "Public Folders";
  for (const UserListEntry& user : users)
    if (user.ID == ownerId) return user.FullName + "(" + user.UserName + ")";
  return {};
}

bool AddinSettings::IsDefaultFolder(std::string_view entryId) const {
  return defaultFolderIds.count(UpperAscii(entryId)) != 0;
}

bool AddinSettings::IsPublicRoot(std::string_view entryId) const {
  // Without the first test an empty id would equal a public root id that is not set yet.
  return !entryId.empty() && UpperAscii(entryId) == UpperAscii(publicRootEntryId);
}

bool AddinSettings::IsExcludedName(std::string_view folderName) const {
  return std::any_of(excludedNames.begin(), excludedNames.end(),
                     [&](const std::string& name) { return platform::base::NamesEqual(name, folderName); });
}

std::vector<std::string> AddinSettings::GetServerList() const {
  std::vector<std::string> list;
  std::size_t start = 0;
  // Empty parts are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". An empty text
  // gives no entries.
  while (start <= servers.size() && !servers.empty()) {
    const std::size_t comma = servers.find(',', start);
    const std::size_t end = comma == std::string::npos ? servers.size() : comma;
    list.push_back(servers.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

}  // namespace korvel::addin
