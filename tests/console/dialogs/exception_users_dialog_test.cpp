// SPDX-License-Identifier: Apache-2.0
// The exception users dialog on both engines: the list edited with QTest, saved in one
// transaction and read back.
#include "console/dialogs/exception_users_dialog.h"

#include <QFile>
#include <QTreeWidget>

#include <memory>

#include "common/paths.h"
#include "console/dialogs/desktop_opener.h"
#include "console/dialogs/entry_combo_box.h"
#include "tests/console/dialogs/dialog_fixture.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;

// Works the exception users dialog as a user would and compares the database afterwards. A test
// seeds users and exceptions through the fixture, opens the dialog with OpenList, moves names
// between the box and the list, and reads the table back with Exceptions. OpenList has to run
// first, because the other helpers reach the controls by object name through dialog_. A second,
// smaller fixture checks that Help and F1 lead to the same page.
class ExceptionUsersDialog : public DialogTest {
 protected:
  // Replaces the dialog of an earlier call, so control pointers taken from that one must not be
  // kept. Load is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  CSelectUser& OpenList() {
    dialog_ = std::make_unique<CSelectUser>(context_);
    EXPECT_TRUE(dialog_->Load());
    Open(*dialog_);
    return *dialog_;
  }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(*dialog_, name); }
  CMyComboBox* Users() { return Find<CMyComboBox>(*dialog_, "1013"); }
  QTreeWidget* Listed() { return Find<QTreeWidget>(*dialog_, "1020"); }
  // A name missing from the box gives index -1 and fails the ASSERT. That leaves this helper but
  // not the calling test, which goes on.
  void AddException(const QString& name) {
    Users()->setCurrentIndex(Users()->findText(name));
    ASSERT_GE(Users()->currentIndex(), 0) << name.toStdString();
    Click(Button("1016"));
  }
  void RemoveException(const QString& name) {
    QTreeWidgetItem* row = Listed()->findItems(name, Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr) << name.toStdString();
    // Clearing the selection first makes the remove button act on this one row.
    Listed()->clearSelection();
    row->setSelected(true);
    Click(Button("1018"));
  }
  common::IdNameMap Exceptions() {
    common::IdNameMap users;
    EXPECT_NE(common::kDbFailure, db_.GetExceptionList(users));
    return users;
  }
  // result() is 0 both before an answer and after a rejection, so visibility is needed to tell an
  // open dialog from a cancelled one.
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }

  std::unique_ptr<CSelectUser> dialog_;
};

TEST_P(ExceptionUsersDialog, OkWritesTheDifference) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(ann));
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(bob));
  OpenList();
  EXPECT_EQ(dialog_->windowTitle(), "Select Users");
  EXPECT_EQ(Listed()->topLevelItemCount(), 2);
  // Of the four users, two are exceptions and stand in the list, which leaves two for the box.
  EXPECT_EQ(Users()->count(), 2);  // admin and carl
  EXPECT_FALSE(Button("1027")->isEnabled());
  RemoveException("ann");
  EXPECT_EQ(Users()->itemText(Users()->count() - 1), "ann");  // back at the end
  AddException("carl");
  Click(Button("1027"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Exceptions(), (common::IdNameMap{{bob, "bob"}, {carl, "carl"}}));
  // Counts raw rows, so a user stored twice would show here even if the map merged the two.
  EXPECT_EQ(Scalar("select count(*) from ExceptionList where Type=1"), 2);
}

TEST_P(ExceptionUsersDialog, RemovingAndAddingBackWritesNothing) {
  const auto ann = AddUser("ann");
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(ann));
  OpenList();
  RemoveException("ann");
  AddException("ann");
  // The list again equals what was loaded, so there is no difference to write and OK is disabled
  // once more.
  EXPECT_FALSE(Button("1027")->isEnabled());
  QTest::keyClick(Users(), Qt::Key_Escape);  // nothing to save: no question
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(BoxNames().empty());
}

TEST_P(ExceptionUsersDialog, AFailureWritesNothingAndKeepsTheDialogOpen) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(ann));
  OpenList();
  RemoveException("ann");
  AddException("bob");
  // Another console makes bob an exception meanwhile; this list may hold a user once.
  Exec("create unique index IX_TestException on ExceptionList(UserID)");
  // This has to follow OpenList: had bob been an exception at load time, the box would not offer
  // him to AddException.
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(bob));
  Click(Button("1027"));
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  // bob's row is the one written directly above. ann's is still there because the dialog's delete
  // was undone together with its failed insert.
  EXPECT_EQ(Exceptions(), (common::IdNameMap{{ann, "ann"}, {bob, "bob"}}));  // ann's row not deleted
}

TEST_P(ExceptionUsersDialog, EscapeAsksWhenSomethingChanged) {
  const auto ann = AddUser("ann");
  OpenList();
  AddException("ann");
  // The answer is set before the key press, since the question comes up while that press is
  // handled.
  boxes_.Answer({MessageAnswer::No});
  QTest::keyClick(Users(), Qt::Key_Escape);
  EXPECT_EQ(BoxNames(), std::vector<QString>{"saveChangesQuestion"});
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(Exceptions().empty());

  boxes_.Clear();
  // No left the table empty, so ann can be added again here; the third opening then removes the
  // row that Yes saves.
  OpenList();
  AddException("ann");
  boxes_.Answer({MessageAnswer::Yes});
  dialog_->close();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Exceptions(), (common::IdNameMap{{ann, "ann"}}));

  // Cancel never asks.
  boxes_.Clear();
  OpenList();
  RemoveException("ann");
  Click(Button("1028"));
  EXPECT_TRUE(BoxNames().empty());
  EXPECT_EQ(Exceptions().size(), 1u);
}

TEST_P(ExceptionUsersDialog, WithEveryUserAnExceptionNothingCanBeAdded) {
  ASSERT_EQ(common::kDbSuccess, db_.NewExceptionList(1));  // admin, the only user
  OpenList();
  EXPECT_FALSE(Users()->isEnabled());
  EXPECT_FALSE(Button("1016")->isEnabled());
  BreakTable("ExceptionList");
  // Built directly because OpenList expects Load to succeed.
  CSelectUser broken(context_);
  EXPECT_FALSE(broken.Load());
  MendTable("ExceptionList");
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cannotConnectMessage"});
}

KORVEL_INSTANTIATE_ENGINES(ExceptionUsersDialog);

// Help and F1 open the dialog's page of the help files beside the program (a page that is
// missing opens nothing).
class ExceptionUsersHelp : public DialogTest {};

TEST_P(ExceptionUsersHelp, HelpAndF1OpenTheSecurityPage) {
  if (GetParam() != korvel::testing::TestEngine::Sqlite) GTEST_SKIP() << "one engine is enough";
  CSelectUser dialog(context_);
  ASSERT_TRUE(dialog.Load());
  Open(dialog);
  const QString page =
      HelpTopicFile(QString::fromStdString(common::GetProgramFolder()), "\\Korvel.CHM::/" + dialog.HelpTopic());
  // A missing page opens nothing, so without this check the comparison of opened addresses could
  // fail for the wrong reason.
  ASSERT_TRUE(HelpPageExists(dialog.HelpTopic()));
  Click(Find<QAbstractButton>(dialog, "57670"));
  QTest::keyClick(Find<QWidget>(dialog, "1013"), Qt::Key_F1);
  // One address comes from the button and one from F1 pressed in the users box.
  EXPECT_EQ(desktop_.urls, (std::vector<QUrl>{QUrl::fromLocalFile(page), QUrl::fromLocalFile(page)}));
  const QString away = page + QStringLiteral(".away");
  ASSERT_TRUE(QFile::rename(page, away));
  Click(Find<QAbstractButton>(dialog, "57670"));
  // The page is put back before the last check, so later tests find it. The count staying at 2
  // shows that the click in between opened nothing.
  ASSERT_TRUE(QFile::rename(away, page));
  EXPECT_EQ(desktop_.urls.size(), 2u);
}

KORVEL_INSTANTIATE_ENGINES(ExceptionUsersHelp);

}  // namespace
}  // namespace korvel::console::testing
