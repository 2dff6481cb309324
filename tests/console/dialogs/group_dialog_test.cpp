// SPDX-License-Identifier: Apache-2.0
// The group dialog on both engines: new and existing groups, their members, edited with QTest,
// saved and read back from the database.
#include "console/dialogs/group_dialog.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

#include <memory>
#include <set>

#include "console/dialogs/entry_combo_box.h"
#include "tests/console/dialogs/dialog_fixture.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;

// Runs the group dialog against real tables: a test seeds users, groups and memberships, opens the
// dialog with OpenGroup, edits through the controls and then checks the rows, the selection in
// state_ and the updates recorded by shell_. A group id of -1 opens the dialog for a new group.
// The helpers find controls through dialog_, so OpenGroup has to come first. Several tests break a
// table or delete a row while the dialog is open, to pin down what a half-finished save leaves
// behind.
class GroupDialog : public DialogTest {
 protected:
  // Each call replaces the previous dialog and loads afresh from the database. Load is checked
  // with EXPECT because an ASSERT cannot stand in a function that returns a value.
  CNewGroup& OpenGroup(std::int32_t groupId) {
    dialog_ = std::make_unique<CNewGroup>(context_, groupId);
    EXPECT_TRUE(dialog_->Load());
    Open(*dialog_);
    return *dialog_;
  }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(*dialog_, name); }
  CMyComboBox* Users() { return Find<CMyComboBox>(*dialog_, "1013"); }
  QTreeWidget* Members() { return Find<QTreeWidget>(*dialog_, "1020"); }
  // Adds the user of that name from the box.
  void AddMember(const QString& name) {
    // A user who is already a member is no longer in the box; findText then gives -1 and the
    // ASSERT below fails.
    Users()->setCurrentIndex(Users()->findText(name));
    ASSERT_GE(Users()->currentIndex(), 0) << name.toStdString();
    Click(Button("1014"));
  }
  // The old selection is cleared so that the click removes this member alone. A failed ASSERT ends
  // the helper, not the test that called it.
  void RemoveMember(const QString& name) {
    Members()->clearSelection();
    QTreeWidgetItem* row = Members()->findItems(name, Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    row->setSelected(true);
    Click(Button("1015"));
  }
  // Reads the mapping table directly. A set is used because the query asks for no order.
  std::set<std::int64_t> MembersIn(std::int32_t groupId) {
    std::set<std::int64_t> ids;
    platform::db::Result result;
    EXPECT_TRUE(raw_->query("select UserID from GroupUserMapping where GroupID=?", {groupId}, result));
    for (std::size_t row = 0; row < result.rowCount(); ++row) ids.insert(result.at(row, 0).asInt64());
    return ids;
  }
  // Visibility is checked as well, since a rejected dialog also has result 0.
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }

  std::unique_ptr<CNewGroup> dialog_;
};

TEST_P(GroupDialog, ANewGroupIsWrittenWithItsMembersUnderItsNewId) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  OpenGroup(-1);
  EXPECT_EQ(dialog_->windowTitle(), "New Group");
  EXPECT_FALSE(Button("1")->isEnabled());
  // The blanks around the name are there to be trimmed: "Sales North" is what must be stored and
  // reported.
  Type(Find<QLineEdit>(*dialog_, "1000"), "  Sales North ");
  auto* description = Find<QPlainTextEdit>(*dialog_, "1001");
  description->setFocus();
  TypeHere(description, "First line");
  QTest::keyClick(description, Qt::Key_Return);  // Enter makes a new line here
  TypeHere(description, "second");
  AddMember("ann");
  AddMember("bob");
  EXPECT_EQ(Users()->findText("ann"), -1);
  // The tree shows the group's page when it is told: the members must be written by then.
  std::set<std::int64_t> membersWhenTold;
  // The group id is taken from state_ at the moment of the update, so the dialog has to set it and
  // write the members before it tells the shell.
  shell_.onUpdate = [&](int) { membersWhenTold = MembersIn(state_.SelectedGroupId); };
  Click(Button("1"));

  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  const std::int32_t id = state_.SelectedGroupId;
  std::string name;
  std::string text;
  ASSERT_EQ(common::kDbSuccess, db_.GetGroupFromID(id, name, text));
  EXPECT_EQ(name, "Sales North");
  EXPECT_EQ(text, "First line\nsecond");
  EXPECT_EQ(MembersIn(id), (std::set<std::int64_t>{ann, bob}));
  EXPECT_EQ(membersWhenTold, MembersIn(id));
  EXPECT_EQ(state_.SelectedGroupName, "Sales North");
  EXPECT_EQ(shell_.updates, std::vector<int>{update::kGroupAdded});
}

TEST_P(GroupDialog, RemovingAMemberIsAChangeAndRemovingAndAddingBackIsNone) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto team = AddGroup("Team");
  // The memberships must exist before the dialog opens, as changes are judged against what was
  // loaded.
  ASSERT_EQ(common::kDbSuccess, db_.NewUserMapGroup(team, ann));
  ASSERT_EQ(common::kDbSuccess, db_.NewUserMapGroup(team, bob));

  OpenGroup(team);
  EXPECT_EQ(dialog_->windowTitle(), "Edit Group");
  EXPECT_EQ(Members()->topLevelItemCount(), 2);
  RemoveMember("ann");
  AddMember("ann");
  // The members are the same two as at loading, so OK is off even though both buttons were used.
  EXPECT_FALSE(Button("1")->isEnabled());
  dialog_->close();  // nothing to save: no question
  EXPECT_TRUE(BoxNames().empty());

  OpenGroup(team);
  RemoveMember("ann");
  EXPECT_TRUE(Button("1")->isEnabled());
  EXPECT_NE(Users()->findText("ann"), -1);
  // The answer has to be ready before close(), which raises the question while it runs.
  boxes_.Answer({MessageAnswer::Yes});
  dialog_->close();  // the close box asks, and Yes saves
  EXPECT_EQ(BoxNames(), std::vector<QString>{"saveChangesQuestion"});
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(MembersIn(team), std::set<std::int64_t>{bob});
  EXPECT_EQ(shell_.updates, std::vector<int>{update::kGroupChanged});
}

TEST_P(GroupDialog, NameProblemsAreBalloonsOnTheName) {
  AddGroup("Team");
  const auto crew = AddGroup("Crew");
  struct Case {
    std::int32_t group;
    QString name;
    QString message;
  };
  // " team " and "TEAM" both clash with "Team", so names are compared after trimming and without
  // regard to case. The cases cover renaming an existing group as well as making a new one.
  const Case cases[] = {
      {crew, "   ", "Please enter Group Name.      "},
      {-1, "A<B", "Invalid Group Name name, a Group Name name cannot contain any of the following characters: < > &    "},
      {crew, " team ", "This Group Name is already in use.\nPlease choose another.   "},
      {-1, "TEAM", "This Group Name is already in use.\nPlease choose another.   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    OpenGroup(c.group);
    auto* name = Find<QLineEdit>(*dialog_, "1000");
    name->setText(c.name);  // pasted: typing < is refused
    boxes_.Clear();
    // Return in the name box acts as OK, while in the description it starts a new line.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(StillOpen());
    if (const auto* balloon = LastBalloon()) {
      EXPECT_EQ(balloon->objectName, "1000");
      EXPECT_EQ(balloon->title, "Group Name");
      EXPECT_EQ(balloon->text, c.message);
    }
  }
  EXPECT_EQ(Scalar("select count(*) from Groups"), 2);
  // The refused rename must leave the stored name as it was.
  EXPECT_EQ(Text("select GroupName from Groups where ID=?", {crew}), "Crew");
  EXPECT_TRUE(shell_.updates.empty());
}

TEST_P(GroupDialog, AddAllAndAnEmptyBox) {
  AddUser("ann");
  AddUser("bob");
  OpenGroup(-1);
  // Adding everyone takes ann, bob and admin out of the box. With nobody left to add, the box and
  // both add buttons are switched off.
  Click(Button("1016"));
  EXPECT_EQ(Members()->topLevelItemCount(), 3);  // with admin
  for (const char* name : {"1013", "1014", "1016"}) EXPECT_FALSE(Find<QWidget>(*dialog_, name)->isEnabled()) << name;

  // With no users at all the member list is empty too, so the remove button "1015" is also off.
  Exec("delete from Users");
  OpenGroup(-1);
  for (const char* name : {"1013", "1014", "1016", "1015"}) EXPECT_FALSE(Find<QWidget>(*dialog_, name)->isEnabled()) << name;
}

TEST_P(GroupDialog, EmptyingTheDescriptionAgainLeavesNothingToSave) {
  OpenGroup(-1);
  auto* description = Find<QPlainTextEdit>(*dialog_, "1001");
  description->setFocus();
  TypeHere(description, "x");
  EXPECT_TRUE(Button("1")->isEnabled());
  QTest::keyClick(description, Qt::Key_Backspace);
  // The change is judged by comparing texts, so deleting the one typed character brings back the
  // unchanged state.
  EXPECT_FALSE(Button("1")->isEnabled());
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(BoxNames().empty());
  // Escape closes at once even with changes.
  OpenGroup(-1);
  Type(Find<QLineEdit>(*dialog_, "1000"), "Crew");
  QTest::keyClick(Find<QLineEdit>(*dialog_, "1000"), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(BoxNames().empty());
  EXPECT_EQ(Scalar("select count(*) from Groups"), 0);
}

TEST_P(GroupDialog, AFailedMembershipWriteIsReportedAndTheNextOkWritesTheRest) {
  const auto ann = AddUser("ann");
  OpenGroup(-1);
  Type(Find<QLineEdit>(*dialog_, "1000"), "Crew");
  AddMember("ann");
  // Only the membership table is broken, so the group row is written before the save fails on ann.
  BreakTable("GroupUserMapping");
  Click(Button("1"));
  MendTable("GroupUserMapping");
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_EQ(Scalar("select count(*) from Groups where GroupName='Crew'"), 1);
  EXPECT_TRUE(Button("1")->isEnabled());

  Click(Button("1"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  // The first OK already created the group, so the second one keeps that row and adds the missing
  // membership. The updates below are therefore one addition and one change.
  EXPECT_EQ(Scalar("select count(*) from Groups"), 1);  // not made twice
  EXPECT_EQ(MembersIn(state_.SelectedGroupId), std::set<std::int64_t>{ann});
  EXPECT_EQ(shell_.updates, (std::vector<int>{update::kGroupAdded, update::kGroupChanged}));
}

// Another console deleted the group while this dialog was open: the save is a failure that
// says so, and no membership of the vanished group is written.
TEST_P(GroupDialog, SavingAGroupDeletedMeanwhileIsAFailureThatSaysSo) {
  AddUser("ann");
  const auto team = AddGroup("Team");
  OpenGroup(team);
  Retype(Find<QLineEdit>(*dialog_, "1000"), "Team North");
  AddMember("ann");
  // The row goes after the dialog has loaded it, so the dialog finds out only when it saves.
  Exec("delete from Groups where ID=?", {team});
  Click(Button("1"));
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_NE(LastBoxText().indexOf("no longer exists"), -1) << LastBoxText().toStdString();
  EXPECT_EQ(Scalar("select count(*) from Groups"), 0);
  // Membership rows for a group that is gone would belong to nothing, so the save has to stop
  // before writing ann's.
  EXPECT_TRUE(MembersIn(team).empty());
  EXPECT_TRUE(shell_.updates.empty());
}

TEST_P(GroupDialog, AGroupThatCannotBeReadIsNotOpened) {
  const auto team = AddGroup("Team");
  // The group's own row can still be read; failing to read its members is enough to refuse the
  // dialog.
  BreakTable("GroupUserMapping");
  // Built directly because OpenGroup expects Load to succeed.
  CNewGroup dialog(context_, team);
  EXPECT_FALSE(dialog.Load());
  MendTable("GroupUserMapping");
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cannotConnectMessage"});
}

TEST_P(GroupDialog, HelpTopics) {
  const auto team = AddGroup("Team");
  OpenGroup(-1);
  EXPECT_EQ(dialog_->HelpTopic(), "administrator/Groups/adding_group.html");
  EXPECT_TRUE(HelpPageExists(dialog_->HelpTopic()));
  OpenGroup(team);
  EXPECT_EQ(dialog_->HelpTopic(), "administrator/Groups/group_details_view.html");
  EXPECT_TRUE(HelpPageExists(dialog_->HelpTopic()));
}

KORVEL_INSTANTIATE_ENGINES(GroupDialog);

}  // namespace
}  // namespace korvel::console::testing
