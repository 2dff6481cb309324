// SPDX-License-Identifier: Apache-2.0
#include "tests/console/dialogs/dialog_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QInputMethodEvent>

#include "common/admin_data/db_result.h"
#include "common/paths.h"
#include "console/dialogs/desktop_opener.h"

namespace korvel::console::testing {

// Drives a console dialog the way a user would and reads back what it showed. SetUp connects the
// console state with the base fixture's database settings, so a dialog given the context works on
// the database the test fills. Tests then open a dialog, send it real key and mouse events, and
// look up the recorded boxes and balloons. The ASSERT checks in the helpers leave only the helper
// itself, so the test body runs on after a failure.
void DialogTest::SetUp() {
  AdminDataTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  const auto& s = database().settings();
  ASSERT_EQ(common::kDbSuccess,
            state_.Db().Connect(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password));
}

void DialogTest::TearDown() {
  state_.Db().DisConnect();
  AdminDataTest::TearDown();
}

// The name Away is fixed, so only one table can be away at a time; mend it before breaking
// another.
void DialogTest::BreakTable(const std::string& table) { Exec("alter table " + table + " rename to Away"); }

void DialogTest::MendTable(const std::string& table) { Exec("alter table Away rename to " + table); }

void DialogTest::Open(QWidget& dialog) {
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

void DialogTest::Type(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setFocus();
  // Passing false drops any selection, so the typing appends instead of replacing selected text.
  field->end(false);
  TypeHere(field, text);
}

void DialogTest::TypeHere(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    if (character.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(character.unicode()));
    } else {
      // Characters without a key of their own arrive the way an input method sends them.
      QInputMethodEvent composed;
      composed.setCommitString(character);
      QApplication::sendEvent(widget, &composed);
    }
  }
}

void DialogTest::Retype(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  // Typing an empty text sends no key at all and would leave the old content selected, so Delete
  // clears it.
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Delete);
  } else {
    TypeHere(field, text);
  }
}

void DialogTest::Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  // A check box takes clicks on its box and its text only, not on the space its layout gives it.
  const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
  // A null point means the widget's centre; a check box 20 pixels high is clicked at (10, 10)
  // instead.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                    checkBox ? QPoint(button->height() / 2, button->height() / 2) : QPoint());
}

bool DialogTest::HelpPageExists(const QString& topic) {
  const QString page =
      HelpTopicFile(QString::fromStdString(common::GetProgramFolder()), QStringLiteral("\\Korvel.CHM::/") + topic);
  return !page.isEmpty() && QFileInfo(page).isFile();
}

// Searches from the newest message back. The failure is not fatal, so callers must still handle
// the null pointer.
const test::ShownMessage* DialogTest::LastBalloon() const {
  for (auto shown = boxes_.shown().rbegin(); shown != boxes_.shown().rend(); ++shown) {
    if (shown->kind == test::ShownMessage::Kind::Balloon) return &*shown;
  }
  ADD_FAILURE() << "no balloon shown";
  return nullptr;
}

QString DialogTest::LastBoxText() const {
  for (auto shown = boxes_.shown().rbegin(); shown != boxes_.shown().rend(); ++shown) {
    if (shown->kind == test::ShownMessage::Kind::Box) return shown->text;
  }
  return {};
}

// Names come in the order shown, with repeats kept.
std::vector<QString> DialogTest::BoxNames() const {
  std::vector<QString> names;
  for (const auto& shown : boxes_.shown()) {
    if (shown.kind == test::ShownMessage::Kind::Box) names.push_back(shown.objectName);
  }
  return names;
}

}  // namespace korvel::console::testing
