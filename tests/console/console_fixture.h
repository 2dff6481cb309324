// SPDX-License-Identifier: Apache-2.0
#pragma once
// A console on a real database: a fresh database with the schema on SQLite or PostgreSQL, a
// KorvelServer.ini naming it in a private common data folder, the shared state connected to
// it, and doubles for what a test cannot run (boxes, dialogs, server, tray, file picker). The
// main window is made on first use.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidgetItem>

#include <cstdint>
#include <memory>
#include <string>

#include "console/dialogs/console_state.h"
#include "console/main_frame.h"
#include "console/save_file_picker.h"
#include "console/tray_port.h"
#include "tests/support/console/recording_console.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::testing {

class FakeTray final : public console::TrayPort {
 public:
  bool Available() const override { return available; }
  void Show(const QIcon&, const QString& tip, QMenu* shownMenu, std::function<void()> onDoubleClick) override {
    shown = true;
    tooltip = tip;
    menu = shownMenu;
    doubleClick = std::move(onDoubleClick);
  }
  void Remove() override { removed = true; }

  bool available = true;
  bool shown = false;
  bool removed = false;
  QString tooltip;
  QMenu* menu = nullptr;
  std::function<void()> doubleClick;
};

class FakeSavePicker final : public console::SaveFilePicker {
 public:
  QString PickSavePath(QWidget*, const QString& filter, const QString& suffix) override {
    ++asked;
    lastFilter = filter;
    lastSuffix = suffix;
    return path;
  }
  QString path;  // empty: the person cancels
  int asked = 0;
  QString lastFilter, lastSuffix;
};

// The state, the doubles and the settings file, without a database (start-up tests make their
// own).
class ConsoleParts {
 public:
  CommonAppDataScope appData;
  console::ConsoleState state;
  test::RecordingMessageBoxes messages;
  test::RecordingLauncher launcher;
  test::FakeServerControl server;
  test::RecordingDesktopOpener desktop;
  FakeTray tray;
  FakeSavePicker picker;
  test::RecordingConsoleShell shell;

  console::MainFrameParts FrameParts() {
    return {state, launcher, messages, server, desktop, tray, picker, nullptr};
  }
  console::ConsoleContext Context() { return {state, shell, launcher, messages, server, desktop}; }
};

// The last box or balloon shown, or an empty record when none was.
inline test::ShownMessage LastShown(const test::RecordingMessageBoxes& messages) {
  return messages.last() == nullptr ? test::ShownMessage{} : *messages.last();
}

// Writes KorvelServer.ini for the database (in the common data folder now in force).
void WriteSettingsFor(const TestDatabase& database);

class ConsoleTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  console::MainFrame& frame();
  console::NavigationTree& tree() { return frame().tree(); }
  common::CDBConnect& db() { return parts_->state.Db(); }
  ConsoleParts& parts() { return *parts_; }
  console::ConsoleState& state() { return parts_->state; }

  std::int32_t AddUser(const std::string& name, const std::string& password = "0123456789abcdef0123456789abcdef");
  std::int32_t AddGroup(const std::string& name);
  std::int32_t AddFolder(const std::string& name, std::int32_t owner, std::int32_t parent = 0, std::int32_t type = 0);
  void AddMember(std::int32_t group, std::int32_t user);
  // A right on a folder: holderKind 0 user, 1 group.
  void Grant(std::int32_t folder, std::int32_t holder, std::int32_t holderKind, std::int32_t level);
  // Makes every delete of that row of the table fail in the database (a trigger).
  void RefuseDeleteOf(const std::string& table, std::int32_t id);
  // Whether the table still has a row with that ID, read on a connection of its own.
  bool RowExists(const std::string& table, std::int32_t id);

  // The object name of the last box or balloon shown (empty when none was).
  QString LastMessageName() const {
    const test::ShownMessage* shown = parts_->messages.last();
    return shown == nullptr ? QString() : shown->objectName;
  }

  void Click(QTreeWidgetItem* node);
  void DoubleClick(QTreeWidgetItem* node);
  // Right-clicks the node (a context-menu event at its place) and returns the menu shown.
  QMenu* RightClick(QTreeWidgetItem* node);

  std::unique_ptr<ConsoleParts> parts_;
  std::unique_ptr<console::MainFrame> frame_;
  std::unique_ptr<platform::db::Connection> raw_;
};

}  // namespace korvel::testing
