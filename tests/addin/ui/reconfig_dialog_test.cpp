// SPDX-License-Identifier: Apache-2.0
// The "Remove user" question: only the stored password, exactly as stored, lets it close with OK.
#include "addin/ui/reconfig_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/addin/ui/ui_fixture.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;

// All attempts share one harness, while each builds its own dialog, so a case differs from the
// next only in the stored password and the typed text.
class ReconfigDialogTest : public ::testing::Test {
 protected:
  // Answers whether the typed text was accepted. Both conditions are needed: a dialog that is
  // still open, or one that closed with another result than Accepted, counts as refused.
  bool TryPassword(const QString& typed) {
    CReconfigDlg dialog(harness.context);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.focusWidget(), Find<QLineEdit>(&dialog, "216"));
    QTest::keyClicks(Find<QLineEdit>(&dialog, "216"), typed);
    QTest::mouseClick(Find<QPushButton>(&dialog, "1"), Qt::LeftButton);
    return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
  }
  testing::WindowsHarness harness;
};

TEST_F(ReconfigDialogTest, OnlyTheStoredPasswordExactlyClosesItWithOk) {
  harness.config.SetPassword(" Secret ");
  // "Secret" fails for the missing spaces and " secret " for the small letter, so the comparison
  // may neither trim nor fold case.
  const std::pair<const char*, bool> cases[] = {
      {" Secret ", true}, {"Secret", false}, {" secret ", false}, {"", false}};
  for (const auto& [typed, accepted] : cases) {
    SCOPED_TRACE(typed);
    // Drops what earlier cases showed, so that the exact balloon list below holds this case's
    // refusal alone.
    harness.messages.Clear();
    EXPECT_EQ(TryPassword(QString::fromUtf8(typed)), accepted);
    if (accepted) {
      EXPECT_TRUE(harness.messages.shown().empty());
    } else {
      EXPECT_EQ(harness.Balloons(), std::vector<std::string>{"216: Validate failed!: Login password is incorrect."});
    }
  }
}

// A stored password that cannot be read here is empty in memory; an empty text must not pass.
TEST_F(ReconfigDialogTest, AnUnreadableStoredPasswordMatchesNothing) {
  // Stored and typed password are both empty here, so a plain comparison would find them equal;
  // passwordUnreadable has to make the difference.
  harness.config.Change([](AddinSettings& s) {
    s.password.clear();
    s.passwordUnreadable = true;
  });
  EXPECT_FALSE(TryPassword(QString()));
  EXPECT_EQ(harness.Balloons().size(), 1u);
}

TEST_F(ReconfigDialogTest, ShowsItsWarning) {
  CReconfigDlg dialog(harness.context);
  EXPECT_EQ(dialog.windowTitle(), "Remove user");
  EXPECT_TRUE(Find<QLabel>(&dialog, "reconfigNote")->text().startsWith("In order to remove all current shared"));
  EXPECT_EQ(Find<QLineEdit>(&dialog, "216")->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace korvel::addin::ui
