// SPDX-License-Identifier: Apache-2.0
// The HTML pages: the pure renderers on their records, and the loaders on real databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/admin_data/db_connect.h"
#include "console/page_builders.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds the five characters that matter in HTML: both angle brackets, the single and double quote,
// and the ampersand.
constexpr char kHostile[] = "<script>alert('x')</script>&\"";
// Written out by hand, so the check does not lean on the escaping it tests. Escaping the ampersand
// last would turn "&lt;" into "&amp;lt;" and fail to match.
constexpr char kHostileEscaped[] = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;";

// Counts matches that do not overlap, so "aa" is found once in "aaa". The part must not be empty,
// or the search would stay at the same position and not end.
int Count(const std::string& text, const std::string& part) {
  int found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

TEST(PageRender, TitlePageWelcomesAndShowsTheBanner) {
  const std::string page = RenderTitlePage();
  EXPECT_THAT(page, HasSubstr("Welcome to Korvel Administrator."));
  EXPECT_THAT(page, HasSubstr(page_image::kTitleBanner));
  EXPECT_THAT(page, HasSubstr("charset=UTF-8"));
}

TEST(PageRender, NamesAreEscapedOnEveryPage) {
  GroupPageData group{7, kHostile, {kHostile}};
  // The hostile text stands in each text field, including the shared folder's owner and access,
  // because one unescaped field is enough to break the page.
  UserPageData user{3, kHostile, {{11, kHostile, 0}}, {{12, kHostile, kHostile, kHostile}}};
  FolderPageData folder{9, kHostile, {{kHostile, kHostile}}};
  common::SettingsRecord settings;
  settings.IP = kHostile;
  // Finding the escaped form proves just one place. The two negative checks cover the rest of the
  // page, the second one catching quotes that were left raw.
  for (const std::string& page : {RenderGroupPage(group), RenderUserPage(user), RenderFolderPage(folder),
                                  RenderSettingsPage(settings)}) {
    EXPECT_THAT(page, Not(HasSubstr("<script>")));
    EXPECT_THAT(page, Not(HasSubstr("alert('x')")));
    EXPECT_THAT(page, HasSubstr(kHostileEscaped));
  }
}

TEST(PageRender, NonAsciiNamesArriveUnchanged) {
  // Written as UTF-8 bytes, so the test does not depend on the encoding of the source file. The
  // pages must pass the bytes through, neither converted nor turned into entities.
  const std::string name = "J\xC3\xBCrgen \xE6\x9D\xB1\xE4\xBA\xAC";  // "Jürgen 東京"
  EXPECT_THAT(RenderGroupPage({1, name, {name}}), HasSubstr(name));
  EXPECT_THAT(RenderUserPage({1, name, {}, {}}), HasSubstr(name + " has the following personal folders:"));
}

TEST(PageRender, GroupPageListsMembersOrSaysThereAreNone) {
  // No members is a normal case with its own sentence, and the link for changing the members has
  // to be there even then.
  const std::string empty = RenderGroupPage({7, "Sales", {}});
  EXPECT_THAT(empty, HasSubstr("&nbsp;The Sales group"));
  EXPECT_THAT(empty, HasSubstr("This page lets you view and modify the users in the Sales group."));
  EXPECT_THAT(empty, HasSubstr("This group has no members."));
  EXPECT_THAT(empty, HasSubstr("href=\"korvel:window.external.SelectGroup(7)\""));
  EXPECT_THAT(empty, HasSubstr("Modify the members of this group..."));

  const std::string full = RenderGroupPage({7, "Sales", {"ann", "bob"}});
  EXPECT_THAT(full, Not(HasSubstr("This group has no members.")));
  // Members appear in the order of the vector; the page does not rearrange them.
  EXPECT_LT(full.find(">ann<"), full.find(">bob<"));
}

TEST(PageRender, UserPageIndentsSubFoldersAndLinksEachOne) {
  // The fields are id, name and depth. Each level adds three non-breaking spaces: depth 1 gives
  // three and depth 2 gives six. The ">" before them in the checks rules out extra ones.
  UserPageData data{5, "ann", {{20, "Inbox", 0}, {21, "Projects", 1}, {22, "Korvel", 2}}, {}};
  const std::string page = RenderUserPage(data);
  EXPECT_THAT(page, HasSubstr(">Inbox<"));
  EXPECT_THAT(page, HasSubstr(">&nbsp;&nbsp;&nbsp;Projects<"));
  EXPECT_THAT(page, HasSubstr(">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Korvel<"));
  // A folder has two links that differ only in the command name, so both are checked for each id.
  for (int id : {20, 21, 22}) {
    EXPECT_THAT(page, HasSubstr("korvel:window.external.SelectUserFolderView(" + std::to_string(id) + ")"));
    EXPECT_THAT(page, HasSubstr("korvel:window.external.SelectUserFolder(" + std::to_string(id) + ")"));
  }
  EXPECT_THAT(page, HasSubstr("korvel:window.external.SelectUser(5)"));
  EXPECT_THAT(page, HasSubstr("korvel:window.external.SelectUserAccess(5)"));
  EXPECT_THAT(page, HasSubstr("This user does not have access to any shared folders"));
  EXPECT_THAT(page, HasSubstr("This page lets you view the folders for ann and lets you view which folders ann has access to."));

  // The reverse case: no folders of her own and one shared by bob. The shared folder uses the same
  // view link as a personal one.
  const std::string bare = RenderUserPage({5, "ann", {}, {{30, "Team", "bob", "Read"}}});
  EXPECT_THAT(bare, HasSubstr("This user has no folders."));
  EXPECT_THAT(bare, HasSubstr("Administer access to this user's folders..."));
  EXPECT_THAT(bare, HasSubstr(">Team<"));
  EXPECT_THAT(bare, HasSubstr(">bob<"));
  EXPECT_THAT(bare, HasSubstr("korvel:window.external.SelectUserFolderView(30)"));
}

TEST(PageRender, FolderPageListsAccessOrSaysNobodyHasIt) {
  const std::string empty = RenderFolderPage({9, "Team", {}});
  EXPECT_THAT(empty, HasSubstr("&nbsp;Access to the Team folder"));
  EXPECT_THAT(empty, HasSubstr("No users have been given access to this folder."));
  EXPECT_THAT(empty, HasSubstr("korvel:window.external.SelectFolder(9)"));
  EXPECT_THAT(empty, HasSubstr("Administer access to this folder..."));
  const std::string full = RenderFolderPage({9, "Team", {{"bob", "Read/Create"}}});
  EXPECT_THAT(full, HasSubstr("<b>bob</b>"));
  EXPECT_THAT(full, HasSubstr("Read/Create"));
}

TEST(PageRender, AccessTextsOfTheFolderPage) {
  // The levels add up bit by bit: 1 read, 2 create, 4 edit, 8 delete, so 7 is 1+2+4. Sums that
  // skip a lower right, such as 2, and values out of range give an empty text, while 0 reads
  // "None".
  const std::pair<int, const char*> kLevels[] = {{0, "None"}, {1, "Read"}, {3, "Read/Create"}, {7, "Read/Create/Edit"},
                                                 {15, "Read/Create/Edit/Delete"}, {2, ""}, {-1, ""}, {16, ""}};
  for (auto [level, text] : kLevels) EXPECT_EQ(FolderAccessText(level), text) << level;
}

TEST(PageRender, SettingsPageHasFiveSectionsAndItsSentences) {
  common::SettingsRecord s;
  s.SyncFrequency = 15;
  s.IP = "192.168.1.5";
  s.Port = 8088;
  s.SSLPort = 8090;
  // UseSSL 0 names the standard port, 1 the secure one and 2 both. The 7 shows that a value
  // outside these is treated like 2.
  struct Case {
    int useSsl;
    const char* ports;
  } kPorts[] = {{0, "port <strong>8088</strong> (standard)."},
                {1, "port <strong>8090</strong> (secure)."},
                {2, "port <strong>8088</strong> (standard) and port <strong>8090</strong> (secure)."},
                {7, "port <strong>8088</strong> (standard) and port <strong>8090</strong> (secure)."}};
  for (const Case& c : kPorts) {
    s.UseSSL = c.useSsl;
    EXPECT_THAT(RenderSettingsPage(s), HasSubstr(c.ports)) << c.useSsl;
  }
  const std::string page = RenderSettingsPage(s);
  // The sections are numbered from 0 to 4, and each number must occur once. A repeated link would
  // open the wrong section from one of its places.
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(Count(page, "korvel:window.external.SelectSetting(" + std::to_string(n) + ")"), 1) << n;
  }
  for (const char* heading : {">Updates<", ">Server<", ">Logging<", ">Synchronization<", ">Security<"}) {
    EXPECT_THAT(page, HasSubstr(heading));
  }
  // The spaces inside the tags are part of the expected text, so tidying the sentence in the
  // renderer breaks these checks.
  EXPECT_THAT(page, HasSubstr("every <strong> 15</strong> minutes."));
  EXPECT_THAT(page, HasSubstr("listen on<strong> 192.168.1.5</strong> for client connections."));
  // This and the next three sentences rest on the default values of SettingsRecord, because the
  // test has not set those fields yet.
  EXPECT_THAT(page, HasSubstr("Client cannot set their own schedule"));
  EXPECT_THAT(page, HasSubstr("will not log communications"));
  EXPECT_THAT(page, HasSubstr("Clients synchronize all appointment."));
  EXPECT_THAT(page, HasSubstr("Clients cannot administer their own folders."));

  s.ClientEditSyncFrequency = 1;
  s.LogComms = 1;
  // A number of weeks replaces the word "all" in the sentence: 4 gives "from 4 week in past".
  s.SyncAppointments = 4;
  s.UserCanAdminFolderAcces = 1;
  const std::string other = RenderSettingsPage(s);
  EXPECT_THAT(other, HasSubstr("Client set their own schedule"));
  EXPECT_THAT(other, HasSubstr("The Korvel server will log communications with clients."));
  EXPECT_THAT(other, HasSubstr("Clients synchronize appointment from 4 week in past."));
  EXPECT_THAT(other, HasSubstr("Clients administer their own folders."));
}

TEST(PageRender, AttachmentSentencesFollowTheSettingsSheetsValues) {
  const std::string kMailYes = "Korvel will synchronize attachments and images on emails.";
  const std::string kMailNo = "Korvel will not synchronize attachments and images on emails.";
  const std::string kItemsYes = "Korvel will synchronize attachments and images on appointment, task and contact items.";
  // The value holds two independent bits: 1 for items and 2 for mail. So 2 syncs mail but not
  // items, and 3 syncs both.
  const struct {
    int value;
    bool mail;
    bool items;
  } kCases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
  for (const auto& c : kCases) {
    common::SettingsRecord s;
    s.SyncAttachments = c.value;
    const std::string page = RenderSettingsPage(s);
    // Comparing with the flag checks presence and absence in one step, and the mail pair shows
    // that exactly one of the two sentences is on the page.
    EXPECT_EQ(page.find(kMailYes) != std::string::npos, c.mail) << c.value;
    EXPECT_EQ(page.find(kMailNo) != std::string::npos, !c.mail) << c.value;
    EXPECT_EQ(page.find(kItemsYes) != std::string::npos, c.items) << c.value;
  }
}

TEST(PageRender, DatabaseFailurePage) {
  const std::string page = RenderDatabaseFailurePage();
  EXPECT_THAT(page, HasSubstr("Failed to connect to DataBase, please check the DataBase is reachable."));
  EXPECT_THAT(page, HasSubstr(page_image::kDatabase));
}

// ---- Loaders on real databases ----------------------------------------------------------------

class PageLoad : public testing::ConsoleTest {};

TEST_P(PageLoad, UserPageShowsNestedFoldersAndWhatOthersShare) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t bob = AddUser("bob");
  const std::int32_t inbox = AddFolder("Inbox", ann);
  const std::int32_t projects = AddFolder("Projects", ann, inbox);
  AddFolder("Korvel", ann, projects);
  const std::int32_t team = AddFolder("Team", bob);
  const std::int32_t hidden = AddFolder("Hidden", bob);
  // Level 3 is read and create together, which the loader must hand on as the text "Read/Create".
  Grant(team, ann, 0, 3);
  Grant(hidden, ann, 0, 0);  // level 0: not shown

  UserPageData data;
  ASSERT_TRUE(LoadUserPage(db(), ann, data));
  EXPECT_EQ(data.name, "ann");
  // The nested folders arrive as one flat list with a parent before its child; the depth is the
  // only trace of the nesting, and the renderer indents by it.
  ASSERT_EQ(data.personalFolders.size(), 3u);
  EXPECT_EQ(data.personalFolders[0].name, "Inbox");
  EXPECT_EQ(data.personalFolders[1].depth, 1);
  EXPECT_EQ(data.personalFolders[2].depth, 2);
  ASSERT_EQ(data.sharedFolders.size(), 1u);
  EXPECT_EQ(data.sharedFolders[0].name, "Team");
  EXPECT_EQ(data.sharedFolders[0].owner, "bob");
  EXPECT_EQ(data.sharedFolders[0].access, "Read/Create");

  // An unknown user is reported by the return value, so a caller has to check it before using the
  // data.
  EXPECT_FALSE(LoadUserPage(db(), 9999, data));
}

TEST_P(PageLoad, FolderPageListsEachUserOnceWithTheDirectLevelAndNeverTheOwner) {
  const std::int32_t owner = AddUser("owner");
  const std::int32_t bob = AddUser("bob");
  const std::int32_t carol = AddUser("carol");
  const std::int32_t dave = AddUser("dave");
  const std::int32_t staff = AddGroup("staff");
  AddMember(staff, bob);
  AddMember(staff, carol);
  // The owner is a member of the group that gets access, so leaving the owner off the list has to
  // be an explicit step of the loader.
  AddMember(staff, owner);
  const std::int32_t folder = AddFolder("Plans", owner);
  Grant(folder, bob, 0, 1);
  // Bob now has level 1 directly and 7 through the group. The direct one is expected to win
  // although it is lower, while carol, with no grant of her own, gets the 7.
  Grant(folder, staff, 1, 7);
  common::UserShareEntry share{dave, 3, 1};
  // Dave's access is given by owner and not by folder: no grant here names him for Plans, yet he
  // must be listed with level 3.
  ASSERT_EQ(db().NewUserAccessFromUserID(share, owner), 0) << db().GetErrorMessage();

  FolderPageData data;
  ASSERT_TRUE(LoadFolderPage(db(), folder, owner, data));
  EXPECT_EQ(data.name, "Plans");
  std::vector<std::pair<std::string, std::string>> rows;
  for (const FolderAccessLine& line : data.access) rows.emplace_back(line.user, line.access);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"bob", "Read"}, {"carol", "Read/Create/Edit"}, {"dave", "Read/Create"}};
  // Comparing the whole list also proves that bob has one row and not two, and that the owner is
  // missing.
  EXPECT_EQ(rows, expected);
}

TEST_P(PageLoad, GroupPageAndBuildPageByPageCode) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("Sales & Marketing");
  AddMember(group, ann);
  const std::int32_t folder = AddFolder("Public Stuff", -1);

  ConsoleState& s = state();
  // All three selections are set at once, so the page code alone decides which of them is used.
  s.SelectedGroupId = group;
  s.SelectedUserId = ann;
  s.SelectedFolderId = folder;
  const struct {
    int page;
    const char* text;
  } kPages[] = {{page::kTitle, "Welcome to Korvel Administrator."},
                {page::kGroup, "The Sales &amp; Marketing group"},
                {page::kUser, "This page lets you view the folders for ann"},
                {page::kFolder, "Access to the Public Stuff folder"},
                {page::kSettings, "Korvel Settings"},
                {page::kUserList, "Welcome to Korvel Administrator."},
                {99, "Welcome to Korvel Administrator."}};
  for (const auto& p : kPages) {
    s.AdminPage = p.page;
    EXPECT_THAT(BuildPage(s), HasSubstr(p.text)) << p.page;
  }

  // Cuts the connection to reach the failure branch, and comes last because nothing after it can
  // load data. Pages that need the database must give the failure page and not an empty one.
  db().DisConnect();
  for (int code : {page::kUser, page::kGroup, page::kFolder, page::kSettings}) {
    s.AdminPage = code;
    EXPECT_THAT(BuildPage(s), HasSubstr("Failed to connect to DataBase")) << code;
  }
  // The title page reads nothing from the database, so it still has to appear without a
  // connection.
  s.AdminPage = page::kTitle;
  EXPECT_THAT(BuildPage(s), HasSubstr("Welcome to Korvel Administrator."));
}

// Runs the loader tests on the database engines. The render tests above are plain TEST cases and
// do not need it.
KORVEL_INSTANTIATE_ENGINES(PageLoad);

}  // namespace
}  // namespace korvel::console
