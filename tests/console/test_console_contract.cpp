// SPDX-License-Identifier: Apache-2.0
// The contract between the console's shell and its dialogs: the code tables and the server
// control's stop-and-wait.
#include <gtest/gtest.h>

#include <set>

#include "console/dialogs/console_codes.h"
#include "console/dialogs/desktop_opener.h"
#include "tests/support/console/recording_console.h"

namespace korvel::console {
namespace {

// Checks the code tables that the shell and the dialogs share, then the server control's
// stop-and-wait, and last the way a help topic becomes a file path. A table's codes are put into a
// set one by one, whose insert reports false on a repeat, so the duplicated code is named in the
// failure. Stop-and-wait runs against a fake with switches for a running and a stubborn server and
// with a pause of zero, so those tests need neither a process nor time.
TEST(ConsoleCodes, PageCodesAreUniqueAndPickTheirView) {
  std::set<int> codes;
  for (const PageCodeEntry& entry : kPageCodes) EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
  EXPECT_EQ(ViewForPage(page::kUserList), PageView::UserList);
  EXPECT_EQ(ViewForPage(page::kGroupList), PageView::GroupList);
  EXPECT_EQ(ViewForPage(page::kPublicFolderTree), PageView::PublicFolderTree);
  // Html is also the answer for bare numbers such as 0 and -1, so a caller gets a view for them
  // and needs no error path.
  for (int code : {page::kTitle, page::kUser, page::kGroup, page::kFolder, page::kSettings, 0, 58, -1}) {
    EXPECT_EQ(ViewForPage(code), PageView::Html) << code;
  }
}

TEST(ConsoleCodes, UpdateCodesAreUniqueAndFolderKindsFold) {
  std::set<int> codes;
  for (const UpdateCodeEntry& entry : kUpdateCodes) EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
  // Kinds 3 and 4 fold onto 1 and 2, and 7 and 8 onto 5 and 6, each two lower; 0 and 9 come back
  // unchanged.
  const std::pair<int, int> kinds[] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 5}, {6, 6}, {7, 5}, {8, 6}, {0, 0}, {9, 9}};
  for (auto [kind, folded] : kinds) EXPECT_EQ(NormalFolderChangeKind(kind), folded) << kind;
}

TEST(ServerControlStopAndWait, StopsARunningServerAndLeavesAStoppedOneAlone) {
  test::FakeServerControl server;
  std::string error;
  // A server that is not running counts as stopped: success, and no request is sent.
  EXPECT_TRUE(server.StopAndWait(10, std::chrono::milliseconds(0), error));
  EXPECT_TRUE(server.requests.empty());

  server.running = true;
  EXPECT_TRUE(server.StopAndWait(10, std::chrono::milliseconds(0), error));
  EXPECT_EQ(server.requests, std::vector<std::string>{"-q"});
  EXPECT_FALSE(server.running);
}

TEST(ServerControlStopAndWait, GivesUpAfterItsTriesWhenTheServerKeepsRunning) {
  test::FakeServerControl server;
  server.running = true;
  server.refuseStop = true;
  std::string error;
  EXPECT_FALSE(server.StopAndWait(10, std::chrono::milliseconds(0), error));
  // The stop is requested once, not once per try; the 10 tries go into probes, with at least one
  // more probe around them.
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_GE(server.probes, 11);
  EXPECT_FALSE(error.empty());
}

TEST(ServerControlProgram, AMissingProgramIsReportedNotRun) {
  auto control = MakeServerControl("/nonexistent/KorvelServer");
  std::string error;
  EXPECT_FALSE(control->RequestStart(error));
  EXPECT_NE(error.find("/nonexistent/KorvelServer"), std::string::npos);
}

TEST(HelpTopics, TopicPathsNameFilesInsideTheHelpFolders) {
  const struct {
    const char* topic;
    const char* file;  // empty: refused
  } kCases[] = {
      {"\\Korvel.CHM::/welcome_korvel.html", "/opt/k/help/Korvel/welcome_korvel.html"},
      {"/Korvel.CHM::/administrator/Settings/server.html", "/opt/k/help/Korvel/administrator/Settings/server.html"},
      {"\\korvel.chm::/a\\b.html", "/opt/k/help/Korvel/a/b.html"},
      {"\\KorvelClient.CHM::/index.html", "/opt/k/help/KorvelClient/index.html"},
      {"\\Korvel.CHM::/administrator/Public%20Folders/details_view.html",
       "/opt/k/help/Korvel/administrator/Public Folders/details_view.html"},
      {"\\Korvel.CHM::/../../etc/passwd", ""},
      {"\\Korvel.CHM::/%2e%2E/%2e%2e/etc/passwd", ""},
      {"\\Korvel.CHM::/a%5C..%5C..%5Cb.html", ""},
      {"\\Korvel.CHM::/a/./b.html", ""},
      {"\\Korvel.CHM::/", ""},
      {"\\Korvel.CHM::", ""},
      {"\\Other.CHM::/a.html", ""},
      {"welcome_korvel.html", ""},
  };
  // The book's name is matched without regard to case but written in its own spelling, and
  // backslashes become slashes. Percent codes are decoded before the parts are checked, so %2e%2E
  // is refused just like two plain dots.
  for (const auto& c : kCases) {
    EXPECT_EQ(HelpTopicFile(QStringLiteral("/opt/k"), QString::fromUtf8(c.topic)), QString::fromUtf8(c.file)) << c.topic;
  }
}

}  // namespace
}  // namespace korvel::console
