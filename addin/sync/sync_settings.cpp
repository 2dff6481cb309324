#include "addin/sync/sync_settings.h"

namespace korvel::addin {

std::string OwnerDisplayName(const SyncSettings& settings, std::int32_t ownerId) {
  if (ownerId == -1) return "Public Folders";
  for (const UserListEntry& user : settings.users)
    if (user.ID == ownerId) return user.FullName + "(" + user.UserName + ")";
  return {};
}

const char* FolderClassOfType(std::int32_t folderType) {
  static const char* const kClasses[] = {"IPF.Note",    "IPF.Appointment", "IPF.Contact", "IPF.Task",
                                         "IPF.Journal", "IPF.StickyNote",  "IPF.Note",    "IPF.Contact"};
  if (folderType < 0 || folderType > 7) return "IPF.Note";
  return kClasses[folderType];
}

}  // namespace korvel::addin
