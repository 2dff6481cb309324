// SPDX-License-Identifier: Apache-2.0
// The user dialog on both engines: existing users (General and Access pages) and the new-user
// form, edited with QTest, saved and read back from the database.
#include "console/dialogs/user_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include <memory>
#include <optional>

#include "common/password.h"
#include "console/dialogs/entry_combo_box.h"
#include "tests/console/dialogs/dialog_fixture.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;

// Keeps one user dialog alive at a time and drives it through its widgets, which are found by
// number-like object names such as "1000" or "1". A test fills the tables, calls OpenUser, edits
// and presses a button or key. It then compares what the save left behind: the rows in the
// database, the notices in shell_.updates, the selection and icon values in state_, and the boxes
// and balloons shown. The recorders live as long as the test, so a test that opens several dialogs
// has to clear them or allow for earlier entries.
class UserDialog : public DialogTest {
 protected:
  // Opens the dialog on a user; the local accounts are the given names.
  CEditUser& OpenUser(std::int32_t userId, int initialTab = -1, std::vector<std::string> accounts = {}) {
    // The new dialog is built before the assignment destroys the old one, so for a moment both
    // exist. The lambda holds its own copy of accounts, so it stays valid whenever the dialog
    // calls it after this function has returned.
    dialog_ = std::make_unique<CEditUser>(context_, userId, initialTab, nullptr,
                                          [accounts](std::vector<std::string>& names) {
                                            names = accounts;
                                            return true;
                                          });
    // Load comes before Open because the widgets have to hold the user's data before a test
    // touches them. It returns false when the user cannot be read.
    EXPECT_TRUE(dialog_->Load());
    Open(*dialog_);
    return *dialog_;
  }

  QLineEdit* Field(const char* name) { return Find<QLineEdit>(*dialog_, name); }
  QAbstractButton* Ok() { return Find<QAbstractButton>(*dialog_, "1"); }
  // A missing row and a NULL password both come back as nullopt, so a test that must tell them
  // apart has to count the rows itself.
  std::optional<std::string> StoredPassword(std::int32_t id) {
    platform::db::Result result;
    EXPECT_TRUE(raw_->query("select strPassword from Users where ID=?", {id}, result));
    if (result.empty() || result.at(0, 0).isNull()) return std::nullopt;
    return result.at(0, 0).asText();
  }
  std::int32_t AddUserWithPassword(const std::string& name, const std::string& stored) {
    const std::int32_t id = AddUser(name);
    Exec("update Users set strPassword=? where ID=?", {stored, id});
    return id;
  }
  // Whether the dialog is still open (a save that failed, or a question answered No).
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }

  // As a member of the derived class it is destroyed before the inherited members, so the dialog
  // goes before the context_ it was built with.
  std::unique_ptr<CEditUser> dialog_;
};

TEST_P(UserDialog, SavesTheEditedFieldsAndTellsTheTree) {
  const auto ann = AddUser("ann");
  OpenUser(ann);
  EXPECT_EQ(dialog_->windowTitle(), "Edit User");
  EXPECT_EQ(Field("1000")->text(), "ann Full");
  // OK stays off until a field differs from what was loaded; the two edits below switch it on.
  EXPECT_FALSE(Ok()->isEnabled());
  Retype(Field("1000"), "Ann Smith");
  Retype(Field("1001"), "ann.smith@example.org");
  EXPECT_TRUE(Ok()->isEnabled());
  Click(Ok());

  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog_->isVisible());
  common::UserRecord user;
  ASSERT_EQ(common::kDbSuccess, db_.GetUserFromID(ann, user));
  EXPECT_EQ(user.FullName, "Ann Smith");
  EXPECT_EQ(user.Email, "ann.smith@example.org");
  EXPECT_EQ(user.UserName, "ann");
  // Two fields changed, yet the whole vector is compared: one save sends exactly one notice.
  EXPECT_EQ(shell_.updates, std::vector<int>{update::kUserChanged});
  EXPECT_EQ(state_.SelectedUserId, ann);
  EXPECT_EQ(state_.SelectedUserName, "ann");
}

// The password is written only when the person typed a new one, switched the operating
// system's check on, or off again (then a new one is required); an empty one needs a Yes.
TEST_P(UserDialog, PasswordCases) {
  // TypeAndDelete and FocusAndEnter both leave the field empty, but the first counts as an edit
  // and the second does not. ToggleBox works in both directions, depending on whether the row
  // starts with the system check on.
  enum class Act { Nothing, TypeNew, TypeAndDelete, FocusAndEnter, RevisitAndType, ToggleBox, UncheckAndType, TypeWide };
  enum class End { Saved, BalloonOnPassword, StaysOpen };
  const std::string digest = common::HashPassword("old");
  struct Case {
    const char* name;
    std::string stored;       // "" means NULL
    bool localAccount;
    Act act;
    // Doubles as the expectation: a row with an answer must show the question exactly once, a row
    // without one must show no box at all.
    std::optional<MessageAnswer> emptyAnswer;  // the answer to the empty-password question
    End end;
    std::optional<std::string> after;  // nullopt: NULL
    // Expected UserIconChange, compared for saved rows alone: 2 when the system check is on after
    // the save, 1 when the save switched it off, 0 when it was off before and after.
    int icon;
  };
  // A stored "-1" marks a password checked by the operating system; other values are digests. For
  // example, the row "system check switched on" starts with the digest of "old", clicks the box,
  // and must end with "-1" in the column and icon 2.
  const Case cases[] = {
      {"untouched, a local account of that name", digest, true, Act::Nothing, {}, End::Saved, digest, 0},
      {"untouched", digest, false, Act::Nothing, {}, End::Saved, digest, 0},
      {"focused and Enter pressed at once", digest, true, Act::FocusAndEnter, {}, End::Saved, digest, 0},
      {"a new one typed", digest, false, Act::TypeNew, {}, End::Saved, common::HashPassword("n3w pw"), 0},
      {"focused, left, and a new one typed there", digest, false, Act::RevisitAndType, {}, End::Saved,
       common::HashPassword("n3w pw"), 0},
      {"emptied, confirmed", digest, false, Act::TypeAndDelete, MessageAnswer::Yes, End::Saved, std::nullopt, 0},
      {"emptied, not confirmed", digest, false, Act::TypeAndDelete, MessageAnswer::No, End::StaysOpen, digest, 0},
      {"empty and untouched", "", false, Act::Nothing, {}, End::Saved, std::nullopt, 0},
      {"checked by the system, unchanged", "-1", true, Act::Nothing, {}, End::Saved, "-1", 2},
      {"system check switched off without a new one", "-1", true, Act::ToggleBox, {}, End::BalloonOnPassword, "-1", 0},
      {"system check switched off, new one typed", "-1", true, Act::UncheckAndType, {}, End::Saved,
       common::HashPassword("n3w pw"), 1},
      {"system check, account gone, switched off", "-1", false, Act::UncheckAndType, {}, End::Saved,
       common::HashPassword("n3w pw"), 1},
      {"system check switched on", digest, true, Act::ToggleBox, {}, End::Saved, "-1", 2},
      {"a password the digest cannot hold", digest, false, Act::TypeWide, {}, End::BalloonOnPassword, digest, 0},
  };
  // Numbers the users, so every row works on a fresh one (user1, user2, ...) and cannot inherit a
  // password from the row before.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = AddUser("user" + std::to_string(++n));
    // An empty stored value is bound as a real NULL rather than an empty string, so that
    // StoredPassword reports nullopt for it, as the after column expects.
    Exec("update Users set strPassword=? where ID=?",
         {c.stored.empty() ? platform::db::Value(platform::db::kNull) : platform::db::Value(c.stored), id});
    // The fixture lives through the whole loop, and the checks below compare exact counts and
    // values, so boxes, notices and the icon value are reset for each row.
    boxes_.Clear();
    shell_.updates.clear();
    state_.UserIconChange = 0;
    // The account is given in capitals, "USER1" for the user "user1", so the box appears for a
    // digest row only if the dialog ignores case when it matches the names.
    OpenUser(id, -1, c.localAccount ? std::vector<std::string>{"USER" + std::to_string(n)} : std::vector<std::string>{});
    auto* box = Find<QCheckBox>(*dialog_, "1066");
    QLineEdit* password = Field("1003");
    // A user already on the system check sees the box even when the account is gone; otherwise
    // there would be no way to switch the check off.
    EXPECT_EQ(box->isVisible(), c.localAccount || c.stored == "-1");
    EXPECT_EQ(box->isChecked(), c.stored == "-1");
    EXPECT_EQ(password->isEnabled(), c.stored != "-1");
    switch (c.act) {
      case Act::Nothing:
        Retype(Field("1000"), "Changed");  // something else changes, so OK is on
        break;
      case Act::FocusAndEnter:
        Retype(Field("1000"), "Changed");
        password->setFocus();
        EXPECT_TRUE(password->text().isEmpty());  // the placeholder went with the first focus
        break;
      case Act::TypeNew:
        Type(password, "n3w pw");
        break;
      // If the placeholder stayed in the field, the digest would be made from the placeholder plus
      // "n3w pw" and would not match the expected one.
      case Act::RevisitAndType:
        password->setFocus();
        Field("1000")->setFocus();  // the placeholder comes back
        Type(password, "n3w pw");   // typed at its end
        break;
      // One character typed and deleted makes the empty field a deliberate change, which is what
      // brings up the question.
      case Act::TypeAndDelete:
        Type(password, "x");
        QTest::keyClick(password, Qt::Key_Backspace);
        break;
      case Act::ToggleBox:
        Click(box);
        break;
      // The box is clicked first because the password field is disabled while it is checked.
      case Act::UncheckAndType:
        Click(box);
        Type(password, "n3w pw");
        break;
      // The escape is the euro sign, a character the digest cannot hold; the save must refuse it
      // and leave the old digest in place.
      case Act::TypeWide:
        Type(password, QString::fromUtf8("pr\u20acis"));
        break;
    }
    // Queued before the save, since the question comes up while the click or key press is still
    // being handled.
    if (c.emptyAnswer) boxes_.Answer({*c.emptyAnswer});
    // Return saves with the focus still in the password field and its text empty. A click on OK
    // could move the focus away first and bring the placeholder back, which would miss the case.
    if (c.act == Act::FocusAndEnter) {
      QTest::keyClick(password, Qt::Key_Return);
    } else {
      Click(Ok());
    }
    EXPECT_EQ(StoredPassword(id), c.after);
    const std::vector<QString> boxNames = BoxNames();
    EXPECT_EQ(boxNames.size(), c.emptyAnswer ? 1u : 0u);
    if (c.emptyAnswer && !boxNames.empty()) {
      EXPECT_EQ(boxNames[0], "emptyPasswordQuestion");
    }
    switch (c.end) {
      case End::Saved:
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(shell_.updates, std::vector<int>{update::kUserChanged});
        EXPECT_EQ(state_.UserIconChange, c.icon);
        break;
      case End::BalloonOnPassword:
        EXPECT_TRUE(StillOpen());
        if (const auto* balloon = LastBalloon()) {
          EXPECT_EQ(balloon->objectName, "1003");
          EXPECT_EQ(balloon->title, "Password");
        }
        EXPECT_TRUE(shell_.updates.empty());
        break;
      case End::StaysOpen:
        EXPECT_TRUE(StillOpen());
        EXPECT_TRUE(shell_.updates.empty());
        break;
    }
    // Destroyed here, before the next row clears the recorders. Left to OpenUser, the old dialog
    // would go after the clearing, and anything it recorded on the way out would count against the
    // next row.
    dialog_.reset();
  }
}

TEST_P(UserDialog, EachFieldProblemIsABalloonOnItsField) {
  const auto ann = AddUser("ann");
  struct Case {
    const char* field;
    QString text;  // typed (a name with < > & is pasted: typing them is refused)
    const char* balloonOn;
    const char* title;
    QString message;
  };
  // Names are trimmed before they are judged: "   " counts as empty, and "  ab  " is six
  // characters long but fails the minimum of 3 with its two. The messages are compared whole, so
  // their trailing spaces matter.
  const Case cases[] = {
      {"1002", "", "1002", "User Name", "Please enter User Name.      "},
      {"1002", "   ", "1002", "User Name", "Please enter User Name.      "},
      {"1000", "", "1000", "Full Name", "Please enter Full Name.      "},
      {"1002", "  ab  ", "1002", "User Name", "The user name must be at least 3 characters in length.   "},
      {"1001", "ann.example.org", "1001", "E_Mail",
       "Please enter a valid e-mail address.\nFor example: someone@example.org"},
      {"1002", "Tom & Jerry", "1002", "User Name",
       "Invalid User Name name, a User Name name cannot contain any of the following characters: < > &    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    OpenUser(ann);
    QLineEdit* field = Field(c.field);
    if (c.text.contains('&')) {
      field->setText(c.text);
    } else {
      Retype(field, c.text);
    }
    // Cleared between the typing and Return, so that what boxes_ records from here on comes from
    // the save attempt.
    boxes_.Clear();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(StillOpen());
    if (const auto* balloon = LastBalloon()) {
      EXPECT_EQ(balloon->objectName, c.balloonOn);
      EXPECT_EQ(balloon->title, c.title);
      EXPECT_EQ(balloon->text, c.message);
    }
    EXPECT_TRUE(Field(c.balloonOn)->hasFocus());
    dialog_.reset();
  }
  EXPECT_EQ(Text("select UserName from Users where ID=?", {ann}), "ann");
  EXPECT_TRUE(shell_.updates.empty());
  // Typed into the user name, the characters a name may not hold are dropped.
  OpenUser(ann);
  // Type adds at the end where Retype replaces: "ann" plus "<x&y>" loses the three forbidden
  // characters and becomes "annxy".
  Type(Field("1002"), "<x&y>");
  EXPECT_EQ(Field("1002")->text(), "annxy");
}

TEST_P(UserDialog, TheNameIsComparedTrimmedAndNeverWithItsOwnRow) {
  const auto ann = AddUser("ann");
  AddUser("bob");
  OpenUser(ann);
  // Trimmed, this is the user's own name in another case. The row must not clash with itself, and
  // the new spelling is stored without the spaces.
  Retype(Field("1002"), "  ANN  ");
  Click(Ok());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Text("select UserName from Users where ID=?", {ann}), "ANN");

  OpenUser(ann);
  // Trimmed to "Bob", it equals the other user "bob" when case is ignored, so the save is refused
  // and the name stays "ANN".
  Retype(Field("1002"), " Bob");
  Click(Ok());
  EXPECT_TRUE(StillOpen());
  if (const auto* balloon = LastBalloon()) {
    EXPECT_EQ(balloon->objectName, "1002");
    EXPECT_EQ(balloon->text, "This User Name is already in use.\nPlease choose another.   ");
  }
  EXPECT_EQ(Text("select UserName from Users where ID=?", {ann}), "ANN");
}

TEST_P(UserDialog, AccessPageWritesTheDifferenceAndKeepsWhatItDidNotShow) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  const auto team = AddGroup("Team");
  // The last two arguments are the target type (1 a user, 2 a group) and the access level. Levels
  // add up bits: "Read/Create" is 3 and "Read/Create/Edit/Delete" is 15.
  AddShare(ann, bob, 1, 7);
  AddShare(ann, team, 2, 1);
  AddShare(ann, 9999, 1, 3);  // a share with a user who is gone
  OpenUser(ann, 1);
  auto* list = Find<QTreeWidget>(*dialog_, "1010");
  auto* holders = Find<CMyComboBox>(*dialog_, "1013");
  auto* level = Find<QComboBox>(*dialog_, "1019");
  EXPECT_EQ(dialog_->sheet()->currentIndex(), 1);
  EXPECT_TRUE(holders->hasFocus());
  // Three shares are stored but two are listed, because the one for 9999 has no user to name. It
  // must still be there after the save.
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Candidates: every other user and group without a row.
  std::vector<std::pair<QString, std::int32_t>> candidates;
  // The id is compared along with the text, since the id is what ends up in the share row. Ann
  // herself, bob and Team are left out of the candidates.
  for (int i = 0; i < holders->count(); ++i) candidates.emplace_back(holders->itemText(i), holders->GetEntryData(i)->id);
  const std::vector<std::pair<QString, std::int32_t>> expected{{"admin", 1}, {"carl", carl}};
  EXPECT_EQ(candidates, expected);
  EXPECT_FALSE(Ok()->isEnabled());

  // Add carl at "Read/Create", change Team to "Read/Create/Edit/Delete", remove bob.
  holders->setCurrentIndex(1);
  level->setCurrentIndex(2);
  Click(Find<QAbstractButton>(*dialog_, "1016"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), "carl");  // users at the top
  EXPECT_EQ(list->topLevelItem(0)->text(1), "Read/Create");
  // Looked up by name because adding carl has moved the rows; value(0) gives null when nothing
  // matches.
  QTreeWidgetItem* teamRow = list->findItems("Team", Qt::MatchExactly).value(0);
  ASSERT_NE(teamRow, nullptr);
  list->setCurrentItem(teamRow);
  // A key press makes the combo box emit activated, as a person's choice does; setCurrentIndex
  // would not.
  QTest::keyClick(level, Qt::Key_End);
  EXPECT_EQ(teamRow->text(1), "Read/Create/Edit/Delete");
  list->setCurrentItem(list->findItems("bob", Qt::MatchExactly).value(0));
  Click(Find<QAbstractButton>(*dialog_, "1018"));
  EXPECT_NE(holders->findText("bob"), -1);  // back among the candidates
  Click(Ok());

  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  common::UserShareMap shares;
  ASSERT_EQ(common::kDbSuccess, db_.GetUserAccessFromUserID(ann, shares));
  // Carl added, Team raised, bob removed and 9999 untouched leave three rows. Deleting all shares
  // and writing back the visible ones would have lost 9999.
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares.at({carl, 1}).AccessLevel, 3);
  EXPECT_EQ(shares.at({team, 2}).AccessLevel, 15);
  EXPECT_EQ(shares.at({9999, 1}).AccessLevel, 3);
  EXPECT_FALSE(shares.contains({bob, 1}));
}

TEST_P(UserDialog, ALevelChangedBackWritesNothing) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  AddShare(ann, bob, 1, 7);
  OpenUser(ann, 1);
  auto* list = Find<QTreeWidget>(*dialog_, "1010");
  auto* level = Find<QComboBox>(*dialog_, "1019");
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_EQ(level->currentIndex(), 3);
  // Up goes from level 7 at index 3 to level 3 at index 2, and Down returns to 7. OK follows the
  // difference from the loaded level, not the number of edits.
  QTest::keyClick(level, Qt::Key_Up);
  EXPECT_TRUE(Ok()->isEnabled());
  QTest::keyClick(level, Qt::Key_Down);
  EXPECT_FALSE(Ok()->isEnabled());  // nothing differs from what was loaded
  Exec("update Routing set AccessLevel=1 where ScrID=? and TargetID=?", {ann, bob});  // another console
  // Closing must neither ask nor write: had the dialog saved its own 7, the 1 set by the other
  // console would be gone.
  dialog_->close();
  EXPECT_TRUE(BoxNames().empty());
  EXPECT_EQ(Scalar("select AccessLevel from Routing where ScrID=? and TargetID=?", {ann, bob}), 1);
}

TEST_P(UserDialog, AFailedShareWriteIsReportedAndTheDialogStaysOpen) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  OpenUser(ann, 1);
  auto* holders = Find<CMyComboBox>(*dialog_, "1013");
  holders->setCurrentIndex(holders->findText("bob"));
  Click(Find<QAbstractButton>(*dialog_, "1016"));
  BreakTable("Routing");
  Click(Ok());
  // Mended at once, so that the second OK and the queries below can reach the table again.
  MendTable("Routing");
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_NE(LastBoxText(), QString());
  EXPECT_EQ(dialog_->sheet()->currentIndex(), 1);
  EXPECT_TRUE(Ok()->isEnabled());  // the share is still to be written

  // The pending share is written by the retry, and the count of 1 shows that the failed attempt
  // left no second row.
  Click(Ok());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Scalar("select count(*) from Routing where ScrID=? and TargetID=? and TargetType=1", {ann, bob}), 1);
}

// Another console removed the share (or the user) while the dialog was open: the save says
// so instead of reporting a save; a share gone is written anew by the next OK, a user gone is
// never made again.
TEST_P(UserDialog, SavingWhatWasDeletedMeanwhileIsAFailureThatSaysSo) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  AddShare(ann, bob, 1, 7);
  OpenUser(ann, 1);
  auto* list = Find<QTreeWidget>(*dialog_, "1010");
  list->setCurrentItem(list->topLevelItem(0));
  // Takes bob's share from 7 down to 3. This is the level the second OK must write when it creates
  // the row again.
  QTest::keyClick(Find<QComboBox>(*dialog_, "1019"), Qt::Key_Up);
  Exec("delete from Routing where ScrID=? and TargetID=?", {ann, bob});
  Click(Ok());
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_NE(LastBoxText().indexOf("The share no longer exists"), -1) << LastBoxText().toStdString();
  Click(Ok());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Scalar("select AccessLevel from Routing where ScrID=? and TargetID=? and TargetType=1", {ann, bob}), 3);

  OpenUser(bob);
  Retype(Field("1000"), "Bob Jones");
  Exec("delete from Users where ID=?", {bob});
  // The first half of the test has already recorded a save, so the failed one is checked against
  // this copy and not against an empty list.
  const std::vector<int> updatesBefore = shell_.updates;
  Click(Ok());
  EXPECT_TRUE(StillOpen());
  EXPECT_NE(LastBoxText().indexOf("The user no longer exists"), -1) << LastBoxText().toStdString();
  EXPECT_EQ(Scalar("select count(*) from Users where ID=?", {bob}), 0);
  EXPECT_EQ(shell_.updates, updatesBefore);  // the tree is not told of a save
}

TEST_P(UserDialog, AFailedUserWriteIsReported) {
  const auto ann = AddUser("ann");
  OpenUser(ann);
  Retype(Field("1000"), "Ann Smith");
  BreakTable("Users");
  Click(Ok());
  MendTable("Users");
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_TRUE(shell_.updates.empty());
}

TEST_P(UserDialog, AUserThatCannotBeReadClosesTheDialogAfterTheWarning) {
  const auto ann = AddUser("ann");
  BreakTable("Users");
  // Built locally and never opened, because Load is expected to fail and OpenUser would report
  // that as a test failure.
  CEditUser dialog(context_, ann, -1);
  EXPECT_FALSE(dialog.Load());
  MendTable("Users");
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cannotConnectMessage"});
  // Here the table can be read but no user has this id; Load must return false for that as well.
  CEditUser gone(context_, 4242, -1);
  EXPECT_FALSE(gone.Load());
}

TEST_P(UserDialog, TheNewUserFormAddsUsersOneAfterTheOther) {
  // The id -1 selects the new-user form, which has a single page and so no access rights to edit
  // yet.
  OpenUser(-1);
  EXPECT_EQ(dialog_->windowTitle(), "New User");
  EXPECT_EQ(dialog_->sheet()->count(), 1);
  EXPECT_FALSE(Ok()->isEnabled());
  // The second pass uses the same dialog, so it also proves that the first save left the form
  // empty and ready. The leading spaces must be gone from the stored name, or the lookup by
  // UserName would find nothing.
  for (const char* name : {"dora", "emil"}) {
    Type(Field("1000"), QString(name) + " Full");
    Type(Field("1002"), QString("  ") + name);
    Type(Field("1003"), "pw");
    EXPECT_TRUE(Ok()->isEnabled());
    Click(Ok());
    EXPECT_TRUE(StillOpen());
    EXPECT_TRUE(Field("1000")->text().isEmpty());
    EXPECT_TRUE(Field("1002")->text().isEmpty());
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_TRUE(Field("1000")->hasFocus());
    EXPECT_EQ(state_.SelectedUserName, name);
    EXPECT_EQ(Text("select strPassword from Users where UserName=?", {name}), common::HashPassword("pw"));
  }
  EXPECT_EQ(shell_.updates, (std::vector<int>{update::kUserAdded, update::kUserAdded}));
  // Nothing typed: Cancel and the close box close without a question.
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(BoxNames().empty());
}

TEST_P(UserDialog, TheNewUserFormChecksInItsOwnOrderAndAsksBeforeAnEmptyPassword) {
  AddUser("dora");
  OpenUser(-1);
  Type(Field("1001"), "no-at-sign");
  Click(Ok());
  ASSERT_NE(LastBalloon(), nullptr);
  EXPECT_EQ(LastBalloon()->objectName, "1001");  // the e-mail first, even with the names empty
  Retype(Field("1001"), "dora@example.org");
  Type(Field("1000"), "Dora");
  Type(Field("1002"), "DORA");
  boxes_.Answer({MessageAnswer::Yes});
  Click(Ok());
  // The question is recorded although the name is taken: the password is asked about first, and
  // the Yes leads on to the name check. "DORA" then clashes with "dora" regardless of case.
  EXPECT_EQ(BoxNames(), std::vector<QString>{"emptyPasswordQuestion"});
  EXPECT_EQ(LastBalloon()->objectName, "1002");
  EXPECT_EQ(LastBalloon()->text, "This User Name is already in use.\nPlease choose another.   ");
  // The two users are admin and dora; the refused save added none.
  EXPECT_EQ(Scalar("select count(*) from Users"), 2);
  Retype(Field("1002"), "dorothy");
  // A new answer is needed because the earlier Yes is not remembered: each attempt with an empty
  // password asks again.
  boxes_.Answer({MessageAnswer::Yes});
  Click(Ok());
  EXPECT_EQ(Scalar("select count(*) from Users where UserName='dorothy' and strPassword is null"), 1);
}

TEST_P(UserDialog, TheCloseBoxAsksAndCancelDoesNot) {
  const auto ann = AddUser("ann");
  OpenUser(ann);
  Retype(Field("1000"), "Ann Smith");
  // No throws the edit away and still closes the dialog; the stored name stays "ann Full".
  boxes_.Answer({MessageAnswer::No});
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"saveChangesQuestion"});
  EXPECT_EQ(Text("select FullName from Users where ID=?", {ann}), "ann Full");

  boxes_.Clear();
  OpenUser(ann);
  Retype(Field("1000"), "Ann Smith");
  boxes_.Answer({MessageAnswer::Yes});
  QTest::keyClick(Field("1000"), Qt::Key_Escape);  // Escape in a page asks as well
  EXPECT_EQ(BoxNames(), std::vector<QString>{"saveChangesQuestion"});
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Text("select FullName from Users where ID=?", {ann}), "Ann Smith");

  boxes_.Clear();
  OpenUser(ann);
  Retype(Field("1000"), "Someone Else");
  // Button "2" is Cancel. It drops the edit without asking, so the name saved by the Escape case
  // above remains.
  Click(Find<QAbstractButton>(*dialog_, "2"));
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(BoxNames().empty());
  EXPECT_EQ(Text("select FullName from Users where ID=?", {ann}), "Ann Smith");
}

// The topic depends on the current page and on whether the user is new. Each one is also checked
// to lead to an existing help page, so a renamed page fails here.
TEST_P(UserDialog, HelpFollowsThePageShown) {
  const auto ann = AddUser("ann");
  OpenUser(ann);
  EXPECT_EQ(dialog_->HelpTopic(), "administrator/Users/user_details_view.html");
  EXPECT_TRUE(HelpPageExists(dialog_->HelpTopic()));
  dialog_->sheet()->setCurrentIndex(1);
  EXPECT_EQ(dialog_->HelpTopic(), "administrator/access_rights_user.html");
  EXPECT_TRUE(HelpPageExists(dialog_->HelpTopic()));
  OpenUser(-1);
  EXPECT_EQ(dialog_->HelpTopic(), "administrator/Users/add_users.html");
  EXPECT_TRUE(HelpPageExists(dialog_->HelpTopic()));
}

// TEST_P defines the test bodies but gives them no parameters; this line supplies the engines they
// run on.
KORVEL_INSTANTIATE_ENGINES(UserDialog);

}  // namespace
}  // namespace korvel::console::testing
