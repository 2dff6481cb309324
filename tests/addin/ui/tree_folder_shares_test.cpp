// SPDX-License-Identifier: Apache-2.0
// The folder page over the add-in's real folder tree of a personal store, merged with the real
// KorvelServer: the folders it offers, and a tick that becomes a server folder and goes again.
#include "addin/ui/tree_folder_shares.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "addin/ui/folder_page.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;
using testing::UiServer;

// One server serves the whole suite, as it is static, while each test gets its own user, store and
// page. Folders made on the server outlast a test, so a test that makes one has to remove it
// again.
class TreeFolderSharesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UiServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    platform::store::Store store = harness.session.Stores().DefaultStore();
    platform::store::Folder root = store.RootFolder();
    // Loads the settings from the user's own store, which must happen before a page reads them.
    harness.config.LoadSettings(store, root);
  }
  std::unique_ptr<CWizFolder> Page() {
    auto page = std::make_unique<CWizFolder>(context);
    page->EnsureInitialised();
    return page;
  }
  static QTreeWidgetItem* Item(const CWizFolder& page, const QString& name) {
    // Walks the tree at every depth and returns the first item with that text, or null when the
    // folder isn't offered.
    for (QTreeWidgetItemIterator it(Find<QTreeWidget>(&page, "203")); *it; ++it)
      if ((*it)->text(0) == name) return *it;
    return nullptr;
  }
  static std::map<QString, bool> Ticks(const CWizFolder& page) {
    // Keyed by name alone, so of two folders with the same name the later one in the tree counts.
    std::map<QString, bool> ticks;
    for (QTreeWidgetItemIterator it(Find<QTreeWidget>(&page, "203")); *it; ++it)
      ticks[(*it)->text(0)] = (*it)->checkState(0) == Qt::Checked;
    return ticks;
  }

  static UiServer* server_;
  testing::WindowsHarness harness;
  // The real shares take the place of the harness's fake ones. They stand between harness and
  // context because members are built in this order and the context is given them.
  TreeFolderShares shares{harness.config, harness.port, harness.git};
  AddinUiContext context{harness.config, harness.messages, harness.launcher, harness.desktop,
                         harness.port,   shares,           harness.git,      testing::TestConnectionOptions()};
};

UiServer* TreeFolderSharesTest::server_ = nullptr;

TEST_F(TreeFolderSharesTest, BeforeTheConfigurationTheDefaultFoldersAreTicked) {
  auto page = Page();
  ASSERT_TRUE(page->loaded());
  // at() throws for a missing name, so a default folder that isn't offered fails the test just as
  // an unticked one does.
  const std::map<QString, bool> ticks = Ticks(*page);
  EXPECT_TRUE(ticks.at("Calendar"));
  EXPECT_TRUE(ticks.at("Contacts"));
  EXPECT_TRUE(ticks.at("Tasks"));
  EXPECT_FALSE(ticks.at("Inbox"));
  EXPECT_EQ(ticks.count("Deleted Items"), 0u);  // never offered
  EXPECT_EQ(ticks.count("Outbox"), 0u);
}

TEST_F(TreeFolderSharesTest, ATickBecomesAServerFolderAndAnUntickRemovesIt) {
  server_->ConfigureClient(harness.config);
  ASSERT_EQ(harness.config.Save(harness.git), 0);
  const std::int32_t admin = server_->adminId();
  // Guards the count below: a Journal already on the server would make it unclear what Apply()
  // created.
  ASSERT_TRUE(server_->FolderIds(admin, "Journal").empty());

  auto page = Page();
  QTreeWidgetItem* journal = Item(*page, "Journal");
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->checkState(0), Qt::Unchecked);
  journal->setCheckState(0, Qt::Checked);
  // On failure the message names the first box the page showed, if there was one.
  ASSERT_TRUE(page->Apply()) << (harness.Boxes().empty() ? "" : harness.Boxes()[0]);
  const std::vector<std::int32_t> made = server_->FolderIds(admin, "Journal");
  ASSERT_EQ(made.size(), 1u);

  // A new page shows it shared, bound to that server folder, and offers its access.
  page = Page();
  // The old page took its tree items with it when it was replaced, so the item has to be looked up
  // again.
  journal = Item(*page, "Journal");
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->checkState(0), Qt::Checked);
  EXPECT_EQ(journal->data(0, kServerFolderIdRole).toInt(), made[0]);
  // The access button depends on the current item, so the folder is selected first.
  Find<QTreeWidget>(page.get(), "203")->setCurrentItem(journal);
  EXPECT_TRUE(Find<QPushButton>(page.get(), "206")->isEnabled());

  // Unticking on the second page shows that the removal works from the binding it loaded, and
  // leaves the shared server without the folder.
  journal->setCheckState(0, Qt::Unchecked);
  ASSERT_TRUE(page->Apply());
  EXPECT_TRUE(server_->FolderIds(admin, "Journal").empty());
}

}  // namespace
}  // namespace korvel::addin::ui
