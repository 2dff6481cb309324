// SPDX-License-Identifier: Apache-2.0
#include "console/page_builders.h"

#include <array>
#include <map>
#include <set>

#include "common/admin_data/db_connect.h"
#include "common/names.h"
#include "console/dialogs/console_state.h"
#include "console/external_calls.h"
#include "console/html_text.h"
#include "console/page_templates.h"

namespace korvel::console {

namespace t = templates;
using common::kDbFailure;
using common::kDbSuccess;

namespace {

// Ends before the body: the group, user, folder and settings pages append their own opening body
// tag right after this text.
std::string Head() { return FillTemplate(t::kHead, {t::kStyleSheet}); }

// Both texts go into the template as finished HTML, because titles carry entities such as the
// non-breaking space. A name from the database must therefore be escaped before it gets here.
std::string Header(std::string_view title, std::string_view text) {
  return FillTemplate(t::kPageHeader, {page_image::kDot, title, text});
}

// The finished link is escaped here, so callers put the result into a template as it is. Escaping
// it a second time would damage its entities.
std::string Link(std::string_view method, std::int64_t argument) {
  return HtmlEscape(ExternalLink(method, argument));
}

// Rows across a whole table of the given number of columns.
std::string ActionRow(int columns, std::string_view method, std::int64_t argument, std::string_view text) {
  // The column count has to match the table the row lands in: 1 for group members, 2 for personal
  // folders and for folder access.
  return FillTemplate(t::kActionRow, {std::to_string(columns), Link(method, argument), text});
}

std::string EmptyRow(int columns, std::string_view text) {
  return FillTemplate(t::kEmptyRow, {std::to_string(columns), text});
}

// The text may hold markup, such as the strong tags around numbers, so it is not escaped here. The
// caller escapes stored text first, as the settings page does with the IP address.
std::string Line(std::string_view text) { return FillTemplate(t::kSettingsLine, {text}); }

// Appends the folder's sub-folders, depth first; a folder already listed is not entered again.
bool AddChildFolders(common::CDBConnect& db, std::int32_t folderId, int depth, std::set<std::int32_t>& visited,
                     std::vector<PersonalFolderLine>& lines) {
  // Local to this call, so the recursion below can fill its own list without disturbing the loop
  // over this one.
  std::vector<common::FolderRow> children;
  // Mode 1 reads by parent folder id, while LoadUserPage uses mode 3 with a user id for the top
  // level. A result other than kDbFailure carries on with whatever rows arrived.
  if (db.GetFolderFromID(1, folderId, children) == kDbFailure) return false;
  for (const common::FolderRow& child : children) {
    // Without this check, folders that name each other as parent would recurse without end.
    if (!visited.insert(child.ID).second) continue;
    // The folder is listed before its children are read. The page shows the hierarchy through this
    // order plus the depth alone, so sorting the list later would break it.
    lines.push_back({child.ID, child.FolderName, depth});
    if (!AddChildFolders(db, child.ID, depth + 1, visited, lines)) return false;
  }
  return true;
}

// The setting combines two choices: 1 is items, 2 is emails, 3 is both. With 1 this returns the
// "will not" sentence while AttachmentSentenceForItems returns its "will" sentence.
std::string AttachmentSentenceForEmails(std::int32_t value) {
  return value == 2 || value == 3 ? "Korvel will synchronize attachments and images on emails."
                                  : "Korvel will not synchronize attachments and images on emails.";
}

std::string AttachmentSentenceForItems(std::int32_t value) {
  return value == 1 || value == 3 ? "Korvel will synchronize attachments and images on appointment, task and contact items."
                                  : "";
}

}  // namespace

// Levels add up bit by bit: 1 read, 2 create, 4 edit, 8 delete. So 7 = 1 + 2 + 4 gives
// Read/Create/Edit. Just the five cumulative levels have a name; a mix such as 5 falls to the
// default.
std::string FolderAccessText(std::int32_t level) {
  switch (level) {
    case 0: return "None";
    case 1: return "Read";
    case 3: return "Read/Create";
    case 7: return "Read/Create/Edit";
    case 15: return "Read/Create/Edit/Delete";
    default: return "";
  }
}

// Needs no database and no selection, which lets BuildPage use it for any page code without a
// builder.
std::string RenderTitlePage() {
  return Head() + FillTemplate(t::kTitleBanner, {page_image::kTitleBanner}) + std::string(t::kWelcome) +
         "\t\t</body>\t\t</html>";
}

// Works from the loaded data alone and makes no database call. The name is escaped once and reused
// in the title and the introduction.
std::string RenderGroupPage(const GroupPageData& data) {
  const std::string name = HtmlEscape(data.name);
  std::string page = Head() + "<body>";
  page += Header(FillTemplate("&nbsp;The %s group", {name}),
                 FillTemplate("This page lets you view and modify the users in the %s group.", {name}));
  page += t::kMembersTable;
  for (const std::string& member : data.members) page += FillTemplate(t::kMemberRow, {HtmlEscape(member)});
  if (data.members.empty()) page += EmptyRow(1, "This group has no members.");
  // Added whether or not there are members, so an empty group can still be given some from this
  // page.
  page += ActionRow(1, "SelectGroup", data.groupId, "Modify the members of this group...");
  page += "</body></html>";
  return page;
}

std::string RenderUserPage(const UserPageData& data) {
  const std::string name = HtmlEscape(data.name);
  const std::string header =
      Header("&nbsp;Shared Folders and Access Right",
             FillTemplate("This page lets you view the folders for %s and lets you view which folders %s has access to.",
                          {name, name}));
  const std::string account =
      FillTemplate(t::kAccountDetails, {page_image::kUsers, Link("SelectUser", data.userId), name});

  std::string personalRows;
  for (const PersonalFolderLine& folder : data.personalFolders) {
    std::string indented;
    // Three non-breaking spaces per level: depth 0 gets none, depth 2 gets six. Ordinary spaces
    // would collapse in HTML and the hierarchy would vanish.
    for (int i = 0; i < 3 * folder.depth; ++i) indented += "&nbsp;";
    // The name is escaped separately from the indent; escaping the joined string would show the
    // entities as text.
    indented += HtmlEscape(folder.name);
    // The row carries two links with the same folder id but different methods, so the order of the
    // arguments decides which part of the row does what.
    personalRows += FillTemplate(t::kPersonalFolderRow, {Link("SelectUserFolderView", folder.folderId), indented,
                                                          Link("SelectUserFolder", folder.folderId)});
  }
  // This assigns rather than appends, so it has to stay ahead of the action row, which it would
  // otherwise wipe out.
  if (data.personalFolders.empty()) personalRows = EmptyRow(2, "This user has no folders.");
  personalRows += ActionRow(2, "SelectUserAccess", data.userId, "Administer access to this user's folders...");
  const std::string personal = FillTemplate(t::kPersonalFolders, {page_image::kFolder, name, personalRows});

  // Folders of other users get a view link but no administration row, unlike the personal table
  // above.
  std::string sharedRows;
  for (const SharedFolderLine& folder : data.sharedFolders) {
    sharedRows += FillTemplate(t::kSharedFolderRow, {Link("SelectUserFolderView", folder.folderId),
                                                      HtmlEscape(folder.name), HtmlEscape(folder.owner),
                                                      HtmlEscape(folder.access)});
  }
  if (data.sharedFolders.empty()) sharedRows = EmptyRow(3, "This user does not have access to any shared folders");
  const std::string shared = FillTemplate(t::kSharedFolders, {page_image::kFolder, name, sharedRows});

  return Head() + "<body>\r\n" + header + "\r\n" + account + "\r\n" + personal + "\r\n" + shared +
         "\t\t\t\t\t\t</body>\t\t\t\t\t\t</html>";
}

std::string RenderFolderPage(const FolderPageData& data) {
  const std::string name = HtmlEscape(data.name);
  const std::string header =
      Header(FillTemplate("&nbsp;Access to the %s folder", {name}),
             FillTemplate("This page lets you view and change the access granted to other users to the %s folder.",
                          {name}));
  std::string rows;
  for (const FolderAccessLine& line : data.access) {
    rows += FillTemplate(t::kFolderAccessRow, {HtmlEscape(line.user), HtmlEscape(line.access)});
  }
  if (data.access.empty()) rows = EmptyRow(2, "No users have been given access to this folder.");
  rows += ActionRow(2, "SelectFolder", data.folderId, "Administer access to this folder...");
  // The closing tags go out as part of the rows, so the return statement adds none.
  rows += "</body></html>";
  return Head() + "<body>\r\n" + header + "\r\n" + FillTemplate(t::kFolderAccessTable, {rows});
}

// The five section bodies are built first and joined at the end; flags stored as numbers count as
// on for any nonzero value.
std::string RenderSettingsPage(const common::SettingsRecord& s) {
  std::string update =
      Line("Client will synchronize with Korvel server every <strong> " + std::to_string(s.SyncFrequency) +
           "</strong> minutes.");
  update += "\t\t\t";
  update += Line(s.ClientEditSyncFrequency != 0 ? "Client set their own schedule for synchronising with the server."
                                                : "Client cannot set their own schedule for synchronising with the server.");

  std::string ports;
  // 1 shows the secure port alone, 0 the standard port alone, and any other value both. The second
  // "port" is spelled out in the default case because the sentence below supplies just the first:
  // with Port 8080 and SSLPort 8443 it reads "port 8080 (standard) and port 8443 (secure)".
  switch (s.UseSSL) {
    case 1: ports = "<strong>" + std::to_string(s.SSLPort) + "</strong> (secure)"; break;
    case 0: ports = "<strong>" + std::to_string(s.Port) + "</strong> (standard)"; break;
    default:
      ports = "<strong>" + std::to_string(s.Port) + "</strong> (standard) and port <strong>" +
              std::to_string(s.SSLPort) + "</strong> (secure)";
  }
  const std::string server =
      Line(FillTemplate("The Korvel server will listen on<strong> %s</strong> for client connections.",
                        {HtmlEscape(s.IP)})) +
      Line("The Korvel server will listen on port " + ports + ".");

  const std::string logging = Line(s.LogComms != 0 ? "The Korvel server will log communications with clients. "
                                                   : "The Korvel server will not log communications with clients. ");

  // A positive value is a number of weeks, so 4 limits the range to the last 4 weeks. Zero or a
  // negative value means no limit.
  const std::string appointments =
      s.SyncAppointments > 0
          ? "Clients synchronize appointment from " + std::to_string(s.SyncAppointments) + " week in past."
          : std::string("Clients synchronize all appointment.  ");
  const std::string synchronization = Line(AttachmentSentenceForEmails(s.SyncAttachments)) +
                                      Line(AttachmentSentenceForItems(s.SyncAttachments)) + Line(appointments);

  const std::string security = Line(s.UserCanAdminFolderAcces != 0 ? "Clients administer their own folders."
                                                                   : "Clients cannot administer their own folders.");

  // The position in this array is the argument of the SelectSetting link: 0 for Updates up to 4
  // for Security. Reordering or inserting sections changes what the titles open. The entries point
  // at the local strings above, which must outlive the loop.
  const std::array<std::pair<std::string_view, const std::string*>, 5> sections{{
      {"Updates", &update},
      {"Server", &server},
      {"Logging", &logging},
      {"Synchronization", &synchronization},
      {"Security", &security},
  }};
  std::string page = Head() + "<body>" +
                     Header("Korvel Settings",
                            "This page shows the general settings for Korvel. To modify the individual settings, "
                            "click on any of the settings titles below or press the Settings button in the "
                            "shortcut bar. ");
  for (std::size_t n = 0; n < sections.size(); ++n) {
    page += FillTemplate(t::kSettingsSection, {Link("SelectSetting", static_cast<std::int64_t>(n)),
                                                sections[n].first, *sections[n].second});
  }
  page += "\t\t\t</body>\t\t\t</html>";
  return page;
}

// Replaces the whole page when a load fails, so half-read data is never shown.
std::string RenderDatabaseFailurePage() { return Head() + FillTemplate(t::kDatabaseFailure, {page_image::kDatabase}); }

// Returns false when a read fails; data may then be partly filled and must not be rendered. The
// reset at the start keeps members of an earlier load out of a reused structure.
bool LoadGroupPage(common::CDBConnect& db, std::int32_t groupId, GroupPageData& data) {
  data = {};
  data.groupId = groupId;
  if (db.GetNameFromID(groupId, "Groups", "GroupName", data.name) != kDbSuccess) return false;
  common::IdNameMap members;
  // Looser than the name lookup above, which demands success: here just kDbFailure stops the load,
  // and a group without members goes on to the page's "no members" row.
  if (db.GetUserFromGroup(groupId, members) == kDbFailure) return false;
  for (const auto& [id, name] : members) data.members.push_back(name);
  return true;
}

bool LoadUserPage(common::CDBConnect& db, std::int32_t userId, UserPageData& data) {
  data = {};
  data.userId = userId;
  common::UserRecord user;
  if (db.GetUserFromID(userId, user) != kDbSuccess) return false;
  data.name = user.UserName;

  std::vector<common::FolderRow> roots;
  if (db.GetFolderFromID(3, userId, roots) == kDbFailure) return false;
  // Shared by all top-level folders, so a folder reachable by two paths is listed once, where it
  // is met first.
  std::set<std::int32_t> visited;
  for (const common::FolderRow& root : roots) {
    if (!visited.insert(root.ID).second) continue;
    data.personalFolders.push_back({root.ID, root.FolderName, 0});
    if (!AddChildFolders(db, root.ID, 1, visited, data.personalFolders)) return false;
  }

  common::FolderListMap reachable;
  if (db.GetOtherFolderFromUserID(userId, reachable) == kDbFailure) return false;
  for (const auto& [id, folder] : reachable) {
    // Drops entries that grant nothing and the user's own folders, which already stand in the
    // personal list.
    if (folder.AccessLevel <= 0 || folder.UserID == userId) continue;
    std::string owner;
    // An owner whose name cannot be read costs this one row, not the page.
    if (db.GetNameFromID(folder.UserID, "Users", "UserName", owner) != kDbSuccess) continue;
    int level = folder.AccessLevel;
    std::string access;
    common::AccessLevelText(0, level, access);
    data.sharedFolders.push_back({folder.ID, folder.FolderName, owner, access});
  }
  return true;
}

// Merges three sources by user: direct rights, then rights through groups, then the users the
// owner shares with. Earlier sources win even when a later level is higher: a user with direct
// level 1 and group level 15 is shown as Read.
bool LoadFolderPage(common::CDBConnect& db, std::int32_t folderId, std::int32_t ownerId, FolderPageData& data) {
  data = {};
  data.folderId = folderId;
  if (db.GetNameFromID(folderId, "Folders", "FolderName", data.name) != kDbSuccess) return false;

  struct Holder {
    std::string name;
    std::int32_t level = 0;
  };
  std::map<std::int32_t, Holder> users;  // the first entry for a user wins
  common::FolderAccessMap rights;
  if (db.GetFolderMapFromFolderID(folderId, rights) == kDbFailure) return false;
  // Group members are collected here and merged after the loop, so direct rights take precedence
  // whatever order the rights arrive in.
  common::MemberLevelMap throughGroups;
  for (const auto& [key, right] : rights) {
    if (right.ScrType == 0) {
      std::string name = right.HolderName;
      // The lookup runs just when the right carries no name; a user without a name in either place
      // is left out.
      if (name.empty() && db.GetNameFromID(right.ScrID, "Users", "UserName", name) != kDbSuccess) continue;
      users.try_emplace(right.ScrID, Holder{name, right.AccessLevel});
    } else if (db.GetFolderMapFromGroupID(right.ScrID, right.AccessLevel, throughGroups) == kDbFailure) {
      return false;
    }
  }
  for (const auto& [userId, level] : throughGroups) {
    // Skips users with a direct right before the name query, which would be wasted on them.
    if (users.contains(userId)) continue;
    std::string name;
    if (db.GetNameFromID(userId, "Users", "UserName", name) != kDbSuccess) continue;
    users.try_emplace(userId, Holder{name, level});
  }
  // Without a positive owner id there is no owner whose shares could be added, and the list rests
  // on the folder's own rights.
  if (ownerId > 0) {
    common::SharedUserMap shared;
    if (db.GetUserMapFromUserID(ownerId, shared) == kDbFailure) return false;
    // try_emplace leaves existing entries alone, so a share with the owner's user list does not
    // override a right on this folder.
    for (const auto& [userId, entry] : shared) users.try_emplace(userId, Holder{entry.UserName, entry.AccessLevel});
  }
  for (const auto& [userId, holder] : users) {
    // The owner may have entered through any of the sources but is not one of the "other users"
    // the page speaks of. Rows come out in ascending user id, the order of the map.
    if (userId == ownerId) continue;
    data.access.push_back({holder.name, FolderAccessText(holder.level)});
  }
  return true;
}

namespace {

std::string BuildUserPage(ConsoleState& state) {
  UserPageData data;
  return LoadUserPage(state.Db(), state.SelectedUserId, data) ? RenderUserPage(data) : RenderDatabaseFailurePage();
}

std::string BuildGroupPage(ConsoleState& state) {
  GroupPageData data;
  return LoadGroupPage(state.Db(), state.SelectedGroupId, data) ? RenderGroupPage(data) : RenderDatabaseFailurePage();
}

// The selected user is passed as the folder's owner, so both selections must be set to match
// before the page is built. A different user there would add the wrong shares and hide the wrong
// row.
std::string BuildFolderPage(ConsoleState& state) {
  FolderPageData data;
  return LoadFolderPage(state.Db(), state.SelectedFolderId, state.SelectedUserId, data) ? RenderFolderPage(data)
                                                                                         : RenderDatabaseFailurePage();
}

std::string BuildSettingsPage(ConsoleState& state) {
  common::SettingsRecord settings;
  return state.Db().GetSetting(settings) == kDbSuccess ? RenderSettingsPage(settings) : RenderDatabaseFailurePage();
}

struct PageBuilder {
  int code;
  std::string (*build)(ConsoleState&);
};

// A new page needs a builder with this signature and an entry here; a code without an entry shows
// the title page.
constexpr std::array<PageBuilder, 4> kPageBuilders{{
    {page::kUser, &BuildUserPage},
    {page::kGroup, &BuildGroupPage},
    {page::kFolder, &BuildFolderPage},
    {page::kSettings, &BuildSettingsPage},
}};

}  // namespace

// Picks the builder by AdminPage; the builder reads the selected ids from the state, loads the
// records and renders them. The ids must therefore be set before this call. The data is read
// afresh on each call, so calling again picks up database changes.
std::string BuildPage(ConsoleState& state) {
  for (const PageBuilder& builder : kPageBuilders) {
    if (builder.code == state.AdminPage) return builder.build(state);
  }
  return RenderTitlePage();
}

}  // namespace korvel::console
