// SPDX-License-Identifier: Apache-2.0
#pragma once
// A console dialog under test: a fresh database on each engine (AdminDataTest: db_ for setting
// up and reading back, raw_ for plain SQL), the console's state connected to it, and recording
// doubles for the shell, the launcher and the message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>

#include "console/dialogs/console_context.h"
#include "tests/common/admin_data/admin_data_fixture.h"
#include "tests/support/console/recording_console.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::console::testing {

class DialogTest : public common::testing::AdminDataTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Renames a table away (every later statement on it fails) or back.
  void BreakTable(const std::string& table);
  void MendTable(const std::string& table);

  // The widget of that object name below root; fails the test when there is none.
  template <typename Widget>
  static Widget* Find(const QWidget& root, const char* name) {
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Shows the dialog and waits until it is the active window (so that focus changes arrive).
  static void Open(QWidget& dialog);
  // Focuses the field and types text after what it holds.
  static void Type(QLineEdit* field, const QString& text);
  // Focuses the field, selects everything and types text in its place.
  static void Retype(QLineEdit* field, const QString& text);
  // Types text into the widget that has the focus there, character by character.
  static void TypeHere(QWidget* widget, const QString& text);
  static void Click(QAbstractButton* button);
  // Whether the page a dialog's help topic names is among the help files beside the program.
  static bool HelpPageExists(const QString& topic);

  // The last balloon shown; fails the test when none was.
  const test::ShownMessage* LastBalloon() const;
  // The text of the last box (not balloon) shown; empty when none was.
  QString LastBoxText() const;
  // The boxes (not balloons) shown, by object name.
  std::vector<QString> BoxNames() const;

  ConsoleState state_;
  test::RecordingConsoleShell shell_;
  test::RecordingLauncher launcher_;
  test::RecordingMessageBoxes boxes_;
  test::FakeServerControl server_;
  test::RecordingDesktopOpener desktop_;
  ConsoleContext context_{state_, shell_, launcher_, boxes_, server_, desktop_};
};

}  // namespace korvel::console::testing
