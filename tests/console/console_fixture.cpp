// SPDX-License-Identifier: Apache-2.0
#include "tests/console/console_fixture.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "common/admin_data/db_connect.h"
#include "common/settings/server_ini_file.h"

namespace korvel::testing {

// Sets up and takes down what a console test runs on, and gives tests short calls to fill the
// database and to work the tree by mouse. SetUp leaves two routes to one database: the console's
// own connection in the parts, which the Add and Grant helpers use, and a raw connection for
// triggers and row checks.
void WriteSettingsFor(const TestDatabase& database) {
  const auto& s = database.settings();
  common::ServerIniFile ini;
  ASSERT_EQ(ini.WriteDatabaseSettings(s.databaseType, 0, 1, {}, s.database, s.loginMode, s.server, s.user, s.password),
            0)
      << ini.TakeErrorText();
}

void ConsoleTest::SetUp() {
  EngineTest::SetUp();
  // A skip in the base set-up leaves only that function, so without this check the rest would
  // still run.
  if (IsSkipped()) return;
  ASSERT_TRUE(database().CreateWithSchema());
  // The parts hold the private common data folder, so they must exist before the settings file is
  // written into it.
  parts_ = std::make_unique<ConsoleParts>();
  WriteSettingsFor(database());
  const auto& s = database().settings();
  ASSERT_EQ(db().Connect(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password), 0)
      << db().GetErrorMessage();
  raw_ = database().Connect();
  ASSERT_TRUE(raw_);
}

void ConsoleTest::TearDown() {
  // The window was built from the parts and must go before them.
  frame_.reset();
  raw_.reset();
  parts_.reset();
  EngineTest::TearDown();
}

console::MainFrame& ConsoleTest::frame() {
  if (!frame_) {
    frame_ = std::make_unique<console::MainFrame>(parts_->FrameParts());
    frame_->show();
  }
  return *frame_;
}

std::int32_t ConsoleTest::AddUser(const std::string& name, const std::string& password) {
  std::int32_t id = 0;
  EXPECT_EQ(db().NewUser(id, name + " Full", name + "@example.org", name, password), 0) << db().GetErrorMessage();
  return id;
}

std::int32_t ConsoleTest::AddGroup(const std::string& name) {
  std::int32_t id = 0;
  EXPECT_EQ(db().NewGroup(id, name, "a group"), 0) << db().GetErrorMessage();
  return id;
}

std::int32_t ConsoleTest::AddFolder(const std::string& name, std::int32_t owner, std::int32_t parent, std::int32_t type) {
  std::int32_t id = 0;
  EXPECT_EQ(db().NewFolder(id, name, type, parent, owner, 0), 0) << db().GetErrorMessage();
  return id;
}

void ConsoleTest::AddMember(std::int32_t group, std::int32_t user) {
  EXPECT_EQ(db().NewUserMapGroup(group, user), 0) << db().GetErrorMessage();
}

void ConsoleTest::Grant(std::int32_t folder, std::int32_t holder, std::int32_t holderKind, std::int32_t level) {
  // The folder comes first in this helper but last in the database call.
  EXPECT_EQ(db().NewFolderIDMapSrcID(holder, holderKind, level, folder), 0) << db().GetErrorMessage();
}

void ConsoleTest::RefuseDeleteOf(const std::string& table, std::int32_t id) {
  // Table and ID in the name let one test lock several rows: Items and 5 give refuse_Items_5.
  const std::string name = "refuse_" + table + "_" + std::to_string(id);
  if (isPostgres()) {
    // A PostgreSQL trigger needs its function first. Returning OLD lets other rows be deleted; a
    // null from a BEFORE trigger would silently skip them.
    ASSERT_TRUE(raw_->exec("CREATE FUNCTION " + name +
                               "() RETURNS trigger AS $$ BEGIN IF OLD.ID = " + std::to_string(id) +
                               " THEN RAISE EXCEPTION 'row is locked'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql",
                           {}))
        << raw_->lastError().text;
    ASSERT_TRUE(raw_->exec("CREATE TRIGGER " + name + " BEFORE DELETE ON " + table +
                               " FOR EACH ROW EXECUTE FUNCTION " + name + "()",
                           {}))
        << raw_->lastError().text;
  } else {
    ASSERT_TRUE(raw_->exec("CREATE TRIGGER " + name + " BEFORE DELETE ON " + table + " WHEN old.ID = " +
                               std::to_string(id) + " BEGIN SELECT RAISE(ABORT, 'row is locked'); END",
                           {}))
        << raw_->lastError().text;
  }
}

bool ConsoleTest::RowExists(const std::string& table, std::int32_t id) {
  platform::db::Result result;
  EXPECT_TRUE(raw_->query("SELECT ID FROM " + table + " WHERE ID=?", {id}, result)) << raw_->lastError().text;
  return !result.empty();
}

void ConsoleTest::Click(QTreeWidgetItem* node) {
  ASSERT_NE(node, nullptr);
  QTreeWidget* owner = node->treeWidget();
  // Brings the row into the viewport, since the click goes to the centre of its visible rectangle.
  owner->scrollToItem(node);
  QTest::mouseClick(owner->viewport(), Qt::LeftButton, {}, owner->visualItemRect(node).center());
}

void ConsoleTest::DoubleClick(QTreeWidgetItem* node) {
  ASSERT_NE(node, nullptr);
  QTreeWidget* owner = node->treeWidget();
  owner->scrollToItem(node);
  const QPoint at = owner->visualItemRect(node).center();
  // The first click of a double click also reaches the tree as a click of its own.
  QTest::mouseClick(owner->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(owner->viewport(), Qt::LeftButton, {}, at);
}

QMenu* ConsoleTest::RightClick(QTreeWidgetItem* node) {
  if (node == nullptr) return nullptr;
  QTreeWidget* owner = node->treeWidget();
  owner->scrollToItem(node);
  const QPoint at = owner->visualItemRect(node).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, owner->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(owner->viewport(), &event);
  // sendEvent returns only after the handler has, so the menu must be opened without a blocking
  // loop. Hidden menus are passed over.
  for (QMenu* menu : owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

}  // namespace korvel::testing
