// SPDX-License-Identifier: Apache-2.0
// The folder page on its own: the tree of folders with their ticks, Select All and Unselect
// All, when "Access..." is offered, and an apply with nothing changed.
#include "addin/ui/folder_page.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "tests/addin/ui/ui_fixture.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;

class FolderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows are read when a page is built, so a test that wants others, or a store that fails,
    // must set them before it calls Page().
    harness.shares.rows = {{"E1", "Calendar", 0, 1, 0, true},
                           {"E2", "Projects", 0, 3, 41, false},
                           {"E3", "2026", 1, 3, 0, true},
                           {"E4", "Orphan", 3, 3, 0, true},  // below a folder that is not listed
                           {"E5", "Notes", 0, 5, 0, false}};
  }
  std::unique_ptr<CWizFolder> Page() {
    auto page = std::make_unique<CWizFolder>(harness.context);
    // No sheet or wizard surrounds the page here, so the test itself has it fill its controls
    // before they are looked up.
    page->EnsureInitialised();
    page->show();
    return page;
  }
  testing::WindowsHarness harness;
};

TEST_F(FolderPageTest, ShowsTheFoldersAsATreeWithTheirTicks) {
  auto page = Page();
  auto* tree = Find<QTreeWidget>(page.get(), "203");
  // Calendar, Projects and Notes. 2026 sits below Projects, and Orphan has no listed parent, so it
  // appears neither in the tree nor in the ticks, although its row is ticked.
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Projects");
  ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "2026");
  EXPECT_EQ(page->Ticks(), (ShareTicks{{"E1", true}, {"E2", false}, {"E3", true}, {"E5", false}}));
  EXPECT_FALSE(page->modified());
}

TEST_F(FolderPageTest, SelectAllAndUnselectAllTickEveryFolderAndMarkThePageChanged) {
  auto page = Page();
  QSignalSpy changed(page.get(), &SheetPage::changed);
  QTest::mouseClick(Find<QPushButton>(page.get(), "204"), Qt::LeftButton);
  for (const auto& [entry, ticked] : page->Ticks()) EXPECT_TRUE(ticked) << entry;
  QTest::mouseClick(Find<QPushButton>(page.get(), "205"), Qt::LeftButton);
  for (const auto& [entry, ticked] : page->Ticks()) EXPECT_FALSE(ticked) << entry;
  EXPECT_TRUE(page->modified());
  // One signal for each button, not one for each folder whose tick changed.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(FolderPageTest, AccessIsOfferedForASharedFolderOnceConfigured) {
  auto page = Page();
  auto* tree = Find<QTreeWidget>(page.get(), "203");
  auto* access = Find<QPushButton>(page.get(), "206");
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_FALSE(access->isEnabled());  // not configured
  harness.config.Set(&AddinSettings::configured, 1);
  // The new page replaces the old one, whose controls are deleted with it, so the tree and the
  // button have to be looked up again.
  page = Page();
  tree = Find<QTreeWidget>(page.get(), "203");
  access = Find<QPushButton>(page.get(), "206");
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_TRUE(access->isEnabled());
  // Calendar is ticked and Projects is not, yet only Projects offers the button. The rows differ
  // in their fifth value, 0 against 41, so the tick alone does not decide.
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_FALSE(access->isEnabled());
}

TEST_F(FolderPageTest, AnApplyWithNothingChangedDoesNothing) {
  harness.config.Set(&AddinSettings::port, 1);  // a login would fail
  auto page = Page();
  bool before = false;
  // The assignment yields true, so the hook records that it ran and would also let the apply go
  // on.
  page->SetBeforeApply([&] { return before = true; });
  EXPECT_TRUE(page->Apply());
  EXPECT_FALSE(before);
  EXPECT_TRUE(harness.shares.applied.empty());
  EXPECT_TRUE(harness.messages.shown().empty());
}

TEST_F(FolderPageTest, AStoreThatCannotBeReadShowsNoFolders) {
  // Set before the page is built; a failed read leaves an empty tree even though the rows are
  // there.
  harness.shares.loads = false;
  auto page = Page();
  EXPECT_FALSE(page->loaded());
  EXPECT_EQ(Find<QTreeWidget>(page.get(), "203")->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace korvel::addin::ui
