// SPDX-License-Identifier: Apache-2.0
// The list views of users and groups and the tree of public folders, driven with the mouse and
// checked against the database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>

#include "common/admin_data/db_connect.h"
#include "console/record_views.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using common::ui::MessageAnswer;
using Call = test::RecordingLauncher::Call;

// Opens a view by running a command on the main frame, works on its rows through the context menu
// or a double click, and then compares what is left in four places: the rows of the view, the
// nodes of the navigation tree, the rows in the database and the dialog calls noted by the
// recording launcher. Records are added before the view is opened, and the answer to a question
// box is queued before the menu action that raises it, because trigger() has run the action's
// handler by the time the checks follow.
class Views : public testing::ConsoleTest {
 protected:
  // The cast gives null when the frame's current view is not a RecordView. The folder tests cast
  // the result once more to reach FolderTreeView::folderNode.
  RecordView* Show(int command) {
    frame().RunCommand(command);
    return qobject_cast<RecordView*>(frame().view());
  }
  // The recursive flag also finds rows below the top level. Null means that no row has exactly
  // this text, which the tests use as proof of absence; with duplicate texts the first match is
  // returned.
  QTreeWidgetItem* Row(RecordView* view, const QString& text) {
    const auto found = view->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // Actions are found by object name, the word "command" followed by the command number. A null
  // menu is passed through as null, but callers that use the result directly need both a menu and
  // a matching action.
  QAction* MenuAction(QMenu* menu, int command) {
    return menu == nullptr ? nullptr : menu->findChild<QAction*>(QStringLiteral("command%1").arg(command));
  }
  QStringList Headers(QTreeWidget* view) {
    QStringList names;
    for (int i = 0; i < view->columnCount(); ++i) names << view->headerItem()->text(i);
    return names;
  }
};

TEST_P(Views, UserListShowsEveryUserAndKeepsItsFlag) {
  AddUser("ann");
  AddUser("bob");
  RecordView* view = Show(command::kShowUsers);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), "userListView");
  EXPECT_EQ(Headers(view), (QStringList{"Name", "Last Action"}));
  EXPECT_EQ(view->topLevelItemCount(), 3);  // with the built-in administrator
  EXPECT_NE(Row(view, "ann"), nullptr);
  EXPECT_TRUE(state().UserListOpen);
  EXPECT_EQ(tree().currentItem(), tree().usersNode());
  frame().RunCommand(command::kShowGroups);
  // Opening the second list has to clear the first one's flag, so the two flags are not left set
  // together.
  EXPECT_FALSE(state().UserListOpen);
  EXPECT_TRUE(state().GroupListOpen);
}

TEST_P(Views, DeletingFromTheUserListRemovesTheRowOnlyWhenTheDatabaseDid) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t bob = AddUser("bob");
  // Set up for bob alone, so that one open list shows both outcomes: ann's delete goes through and
  // bob's is refused by the database.
  RefuseDeleteOf("Users", bob);
  RecordView* view = Show(command::kShowUsers);

  QMenu* menu = RightClick(Row(view, "ann"));
  ASSERT_NE(menu, nullptr);
  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(menu, view_command::kDelete)->trigger();
  EXPECT_FALSE(RowExists("Users", ann));
  EXPECT_EQ(Row(view, "ann"), nullptr);
  EXPECT_EQ(tree().userNode(ann), nullptr);

  menu = RightClick(Row(view, "bob"));
  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(menu, view_command::kDelete)->trigger();
  // After the refusal the record, the row and the tree node must all still be there. A view that
  // dropped its row on the Yes answer, without waiting for the database, would fail here.
  EXPECT_TRUE(RowExists("Users", bob));
  EXPECT_NE(Row(view, "bob"), nullptr);
  EXPECT_NE(tree().userNode(bob), nullptr);
  EXPECT_EQ(LastMessageName(), "deleteFailedMessage");
}

TEST_P(Views, TheBuiltInUserCannotBeDeletedFromTheList) {
  RecordView* view = Show(command::kShowUsers);
  QTreeWidgetItem* admin = nullptr;
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    // The row is found by its id, 1, so the test does not depend on what the built-in user is
    // called.
    if (RecordView::RowId(view->topLevelItem(i)) == 1) admin = view->topLevelItem(i);
  }
  QMenu* menu = RightClick(admin);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(MenuAction(menu, view_command::kDelete)->isEnabled());
  // Runs the command directly, past the disabled menu entry, to show that the handler refuses as
  // well. The empty message list below proves that not even the question was asked.
  view->RunCommand(view_command::kDelete);
  EXPECT_TRUE(RowExists("Users", 1));
  EXPECT_TRUE(parts().messages.shown().empty());
}

TEST_P(Views, DoubleClickAndPropertiesOpenTheLastSelectedUser) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t bob = AddUser("bob");
  RecordView* view = Show(command::kShowUsers);
  // Two rows are selected at once so that the dialog has to choose: the one clicked last wins, bob
  // for the double click and then ann after the right click.
  Row(view, "ann")->setSelected(true);
  Row(view, "bob")->setSelected(true);
  DoubleClick(Row(view, "bob"));
  QMenu* menu = RightClick(Row(view, "ann"));
  MenuAction(menu, view_command::kProperties)->trigger();
  MenuAction(RightClick(Row(view, "ann")), view_command::kNew)->trigger();
  // The second value is the id of the user to edit. New passes -1 there, although ann's row was
  // the one clicked.
  const std::vector<Call> expected{{"EditUser", bob, -1}, {"EditUser", ann, -1}, {"EditUser", -1, -1}};
  EXPECT_EQ(parts().launcher.calls, expected);
}

TEST_P(Views, AFailedReadShowsTheErrorRowWhichOpensNothing) {
  tree();
  // With the connection gone the view cannot read its records, so it swaps its usual columns for
  // the single column "Info" and puts the error text in one row.
  db().DisConnect();
  RecordView* view = Show(command::kShowUsers);
  EXPECT_EQ(Headers(view), QStringList{"Info"});
  ASSERT_EQ(view->topLevelItemCount(), 1);
  QTreeWidgetItem* error = view->topLevelItem(0);
  // An id of -1 marks a row that stands for no record. That is why the right click below yields no
  // menu and the double click reaches no dialog.
  EXPECT_EQ(RecordView::RowId(error), -1);
  EXPECT_THAT(error->text(0).toStdString(), ::testing::HasSubstr("cannot connect the database"));
  EXPECT_EQ(RightClick(error), nullptr);
  DoubleClick(error);
  EXPECT_TRUE(parts().launcher.calls.empty());

  RecordView* groups = Show(command::kShowGroups);
  EXPECT_EQ(Headers(groups), QStringList{"Info"});
  EXPECT_EQ(groups->topLevelItemCount(), 1);
}

TEST_P(Views, GroupListWithoutGroupsHasItsColumnAndNoRows) {
  RecordView* view = Show(command::kShowGroups);
  EXPECT_EQ(view->objectName(), "groupListView");
  EXPECT_EQ(Headers(view), QStringList{"Name"});
  EXPECT_EQ(view->topLevelItemCount(), 0);
}

TEST_P(Views, GroupListDeletesAndOpensGroups) {
  const std::int32_t staff = AddGroup("staff");
  const std::int32_t other = AddGroup("other");
  RecordView* view = Show(command::kShowGroups);
  EXPECT_EQ(view->topLevelItemCount(), 2);
  DoubleClick(Row(view, "other"));
  QMenu* menu = RightClick(Row(view, "staff"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(MenuAction(menu, view_command::kDelete)->isEnabled());
  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(menu, view_command::kDelete)->trigger();
  // The last message is still the question, so no failure box followed the delete.
  EXPECT_EQ(LastMessageName(), "deleteGroupQuestion");
  EXPECT_FALSE(RowExists("Groups", staff));
  EXPECT_EQ(Row(view, "staff"), nullptr);
  EXPECT_EQ(tree().groupNode(staff), nullptr);
  // The single expected call comes from the double click on "other"; deleting "staff" must not
  // open a dialog.
  const std::vector<Call> expected{{"EditGroup", other, 0}};
  EXPECT_EQ(parts().launcher.calls, expected);
}

TEST_P(Views, FolderTreeShowsPublicFoldersAndDeletesASubtree) {
  const std::int32_t ann = AddUser("ann");
  // The second argument is the owner, and -1 makes a folder public. This one belongs to ann, so
  // the view of public folders must leave it out.
  AddFolder("Personal", ann);
  const std::int32_t common = AddFolder("Common", -1);
  const std::int32_t minutes = AddFolder("Minutes", -1, common);
  const std::int32_t old = AddFolder("Old", -1, minutes);
  const std::int32_t other = AddFolder("Other", -1);
  // Set to ann first, so that the check for -1 below shows that opening the view resets it rather
  // than finding it already so.
  state().OwnerContext = ann;
  auto* view = qobject_cast<FolderTreeView*>(Show(command::kShowFolders));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(state().OwnerContext, -1);
  // Common and Other are the two at the top; Minutes and Old hang below Common.
  EXPECT_EQ(view->topLevelItemCount(), 2);
  EXPECT_EQ(Row(view, "Personal"), nullptr);
  ASSERT_NE(view->folderNode(old), nullptr);
  EXPECT_EQ(view->folderNode(old)->parent(), view->folderNode(minutes));

  QMenu* menu = RightClick(view->folderNode(minutes));
  MenuAction(menu, view_command::kProperties)->trigger();
  MenuAction(RightClick(view->folderNode(minutes)), view_command::kNew)->trigger();
  EXPECT_EQ(state().FolderDialogMode, 0);
  menu = RightClick(view->folderNode(minutes));
  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(menu, view_command::kDelete)->trigger();
  // The delete takes Minutes and Old below it, while the parent Common and the unrelated Other
  // stay.
  EXPECT_FALSE(RowExists("Folders", minutes));
  EXPECT_FALSE(RowExists("Folders", old));
  EXPECT_TRUE(RowExists("Folders", common));
  EXPECT_EQ(view->folderNode(minutes), nullptr);
  EXPECT_EQ(view->folderNode(old), nullptr);
  EXPECT_EQ(tree().folderNode(minutes), nullptr);
  EXPECT_NE(view->folderNode(other), nullptr);
  // Properties passes the clicked folder as the last value and New passes -1 there. The middle
  // value is -1 in both calls, as these folders have no personal owner.
  const std::vector<Call> expected{{"EditFolder", -1, minutes}, {"EditFolder", -1, -1}};
  EXPECT_EQ(parts().launcher.calls, expected);
}

// Folders of another owner below a deleted folder stay, whole, at the top of their owner's
// folders: a public one comes back at the top of the view, a personal one leaves it for its
// user's node in the navigation tree.
TEST_P(Views, DeletingAFolderFromTheViewKeepsOtherOwnersFoldersBelowIt) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t common = AddFolder("Common", -1);
  // The owners alternate on the way down: Common is public, Ann's corner below it is personal, and
  // Minutes below that is public again. Agenda is a second personal folder directly under Common.
  const std::int32_t annsCorner = AddFolder("Ann's corner", ann, common);
  const std::int32_t minutes = AddFolder("Minutes", -1, annsCorner);
  const std::int32_t annsAgenda = AddFolder("Agenda", ann, common);
  auto* view = qobject_cast<FolderTreeView*>(Show(command::kShowFolders));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->folderNode(minutes), nullptr);

  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(RightClick(view->folderNode(annsCorner)), view_command::kDelete)->trigger();
  EXPECT_FALSE(RowExists("Folders", annsCorner));
  ASSERT_TRUE(RowExists("Folders", minutes));
  EXPECT_EQ(view->folderNode(annsCorner), nullptr);
  ASSERT_NE(view->folderNode(minutes), nullptr);
  // A null parent means a top-level item in a QTreeWidget. Minutes therefore moved to the top and
  // was not hung under Common, its nearest remaining ancestor.
  EXPECT_EQ(view->folderNode(minutes)->parent(), nullptr);
  ASSERT_NE(tree().folderNode(minutes), nullptr);
  EXPECT_EQ(tree().folderNode(minutes)->parent(), tree().publicFoldersNode());

  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(RightClick(view->folderNode(common)), view_command::kDelete)->trigger();
  EXPECT_FALSE(RowExists("Folders", common));
  ASSERT_TRUE(RowExists("Folders", annsAgenda));
  EXPECT_EQ(view->folderNode(common), nullptr);
  // Agenda survives in the database but no longer has a public folder above it, so it must vanish
  // here and turn up under ann's node in the navigation tree.
  EXPECT_EQ(view->folderNode(annsAgenda), nullptr);
  EXPECT_NE(view->folderNode(minutes), nullptr);
  ASSERT_NE(tree().folderNode(annsAgenda), nullptr);
  EXPECT_EQ(tree().folderNode(annsAgenda)->parent(), tree().userNode(ann));
}

TEST_P(Views, AFailedFolderDeleteLeavesTheViewsNode) {
  const std::int32_t common = AddFolder("Common", -1);
  // Has to be in place before the delete is confirmed; the nodes in the view and in the navigation
  // tree must then both outlive the refused delete.
  RefuseDeleteOf("Folders", common);
  auto* view = qobject_cast<FolderTreeView*>(Show(command::kShowFolders));
  QMenu* menu = RightClick(view->folderNode(common));
  parts().messages.Answer({MessageAnswer::Yes});
  MenuAction(menu, view_command::kDelete)->trigger();
  EXPECT_TRUE(RowExists("Folders", common));
  EXPECT_NE(view->folderNode(common), nullptr);
  EXPECT_NE(tree().folderNode(common), nullptr);
  EXPECT_EQ(LastMessageName(), "deleteFailedMessage");
}

// TEST_P only defines a pattern. Without an instantiation the cases above have no parameter and
// none of them would run.
KORVEL_INSTANTIATE_ENGINES(Views);

}  // namespace
}  // namespace korvel::console
