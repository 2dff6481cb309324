// SPDX-License-Identifier: Apache-2.0
#pragma once
// The HTML pages of the right-hand view: the title page (50), a user's page (54), a group's page
// (55), a folder's page (56) and the settings page (57). Each page is built in two steps: Load*
// reads what the page shows from the database into a plain record (false when a read failed),
// Render* turns the record into HTML and is a pure function. Every name is HTML-escaped; every
// link is a korvel: call of external_calls.h.
#include <cstdint>
#include <string>
#include <vector>

#include "common/admin_data/admin_records.h"

namespace korvel::common {
class CDBConnect;
}

namespace korvel::console {

struct ConsoleState;

// Image names the pages use; the HTML view supplies a picture for each.
namespace page_image {
inline constexpr char kTitleBanner[] = "images/admintitle.png";
inline constexpr char kDot[] = "images/dot.png";
inline constexpr char kUsers[] = "images/users.png";
inline constexpr char kFolder[] = "images/folder.png";
inline constexpr char kDatabase[] = "images/db.png";
}  // namespace page_image

struct GroupPageData {
  std::int32_t groupId = 0;
  std::string name;
  std::vector<std::string> members;  // in ascending user id
};

struct PersonalFolderLine {
  std::int32_t folderId = 0;
  std::string name;
  int depth = 0;  // 0 top level; each level is indented by three blanks
};

struct SharedFolderLine {
  std::int32_t folderId = 0;
  std::string name;
  std::string owner;
  std::string access;
};

struct UserPageData {
  std::int32_t userId = 0;
  std::string name;
  std::vector<PersonalFolderLine> personalFolders;  // each folder followed by its sub-folders
  std::vector<SharedFolderLine> sharedFolders;
};

struct FolderAccessLine {
  std::string user;
  std::string access;
};

struct FolderPageData {
  std::int32_t folderId = 0;
  std::string name;
  std::vector<FolderAccessLine> access;  // in ascending user id, the owner left out
};

std::string RenderTitlePage();
std::string RenderGroupPage(const GroupPageData& data);
std::string RenderUserPage(const UserPageData& data);
std::string RenderFolderPage(const FolderPageData& data);
std::string RenderSettingsPage(const common::SettingsRecord& settings);
std::string RenderDatabaseFailurePage();

// The access text of a level on the folder page: 0 "None", 1 "Read", 3 "Read/Create",
// 7 "Read/Create/Edit", 15 "Read/Create/Edit/Delete", any other level empty.
std::string FolderAccessText(std::int32_t level);

bool LoadGroupPage(common::CDBConnect& db, std::int32_t groupId, GroupPageData& data);
bool LoadUserPage(common::CDBConnect& db, std::int32_t userId, UserPageData& data);
// ownerId: the folder's owner (above 0 for a personal folder); that user is never listed, and
// the users the owner shares all his folders with are added.
bool LoadFolderPage(common::CDBConnect& db, std::int32_t folderId, std::int32_t ownerId, FolderPageData& data);

// The page for state.AdminPage (any code without a page of its own gives the title page), from
// the selection in state; the database failure page when a read failed.
std::string BuildPage(ConsoleState& state);

}  // namespace korvel::console
