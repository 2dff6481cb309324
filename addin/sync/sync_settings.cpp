/*
 * Turns a folder owner's id into display text: -1 means the public folders, an id not listed gives
 * an empty string.
 */
#include "addin/sync/sync_settings.h"

namespace korvel::addin {

std::string OwnerDisplayName(const SyncSettings& settings, std::int32_t ownerId) {
  if (ownerId == -1) return "Public Folders";
  for (const UserListEntry& user : settings.users)
    if (user.ID == ownerId) return user.FullName + "(" + user.UserName + ")";
  return {};
}

}  // namespace korvel::addin
