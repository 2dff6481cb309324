// SPDX-License-Identifier: Apache-2.0
// The navigation tree on real databases: what it shows, what a click selects, the tree updates
// the dialogs send, and deletes that check the database afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMenu>
#include <QToolButton>

#include "common/admin_data/db_connect.h"
#include "console/console_icons.h"
#include "console/html_view.h"
#include "console/ribbon.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using ::testing::HasSubstr;
using test::ShownMessage;

// Fixture for the tree tests. Rows that should be in the tree from the start are added before the
// first tree() call; rows added after it reach the widget through UpdateTree() or Reload().
class Tree : public testing::ConsoleTest {
 protected:
  // Reads the direct children in display order, so comparing with a QStringList also proves the
  // order and that no extra node is there. The node must not be null, so tests assert a lookup
  // first where it may fail.
  QStringList Children(QTreeWidgetItem* node) {
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
    return names;
  }
  // Actions are found by object name: command 12 would be looked up as "command12". The result is
  // null both for a missing menu and for a command the menu lacks.
  QAction* MenuAction(QMenu* menu, int command) {
    return menu == nullptr ? nullptr : menu->findChild<QAction*>(QStringLiteral("command%1").arg(command));
  }
  QString ViewName() { return frame().view()->objectName(); }
  // A view that is not an HtmlView gives an empty string, so a text check on the wrong page fails
  // with a readable message and does not crash.
  QString PageText() {
    auto* html = qobject_cast<HtmlView*>(frame().view());
    return html == nullptr ? QString() : html->pageText();
  }
  // The button is dereferenced at once, so the command must be one that has a ribbon button.
  bool Enabled(int command) { return frame().ribbon().button(command)->isEnabled(); }
  // The single number a query gives, read on the test's own connection.
  std::int64_t Number(const std::string& sql, const platform::db::Params& params) {
    // An empty result gives -1, which a count cannot return. Parent columns do hold -1, so a test
    // that reads one checks first that the row exists.
    platform::db::Result result;
    // EXPECT and not ASSERT, because the fatal macros can be used only in functions returning
    // void. After a failed query the code goes on to the return below.
    EXPECT_TRUE(raw_->query(sql, params, result)) << raw_->lastError().text;
    return result.empty() ? -1 : result.at(0, std::size_t{0}).asInt64();
  }
};

TEST_P(Tree, ShowsTheServerItsRecordsAndTheirImages) {
  const std::int32_t ann = AddUser("ann");
  // The second argument is what sets this user apart from ann: the same kind of node is expected
  // to carry the SystemCheckedUser image further down.
  const std::int32_t system = AddUser("sysuser", "-1");
  // The arguments after the name are owner, parent and type. Parent 0 means a top-level folder and
  // owner -1 a public one; type 1 is expected to show as a calendar and type 5 as a note folder.
  const std::int32_t inbox = AddFolder("Inbox", ann, 0, 0);
  AddFolder("Calendar", ann, inbox, 1);
  const std::int32_t group = AddGroup("staff");
  const std::int32_t common = AddFolder("Common", -1, 0, 5);
  AddFolder("Minutes", -1, common, 4);

  NavigationTree& t = tree();
  EXPECT_EQ(t.rootNode()->text(0), "Korvel Server");
  // The whole list is compared, so adding, renaming or reordering a top node breaks this check on
  // purpose.
  EXPECT_EQ(Children(t.rootNode()), (QStringList{"Users", "Group", "Public Folders", "Settings"}));
  EXPECT_TRUE(t.rootNode()->isExpanded());
  EXPECT_EQ(NavigationTree::NodeImage(t.rootNode()), static_cast<int>(TreeImage::Server));
  EXPECT_EQ(NavigationTree::NodeData(t.settingsNode()), node_kind::kSettings);
  ASSERT_NE(t.userNode(ann), nullptr);
  EXPECT_EQ(NavigationTree::NodeImage(t.userNode(ann)), static_cast<int>(TreeImage::User));
  EXPECT_EQ(NavigationTree::NodeImage(t.userNode(system)), static_cast<int>(TreeImage::SystemCheckedUser));
  // Calendar also belongs to ann, but its parent is Inbox. An exact list here shows that a
  // sub-folder is not repeated directly under the user.
  EXPECT_EQ(Children(t.userNode(ann)), QStringList{"Inbox"});
  EXPECT_EQ(Children(t.folderNode(inbox)), QStringList{"Calendar"});
  EXPECT_EQ(NavigationTree::NodeImage(t.folderNode(inbox)->child(0)), static_cast<int>(TreeImage::CalendarFolder));
  EXPECT_EQ(t.groupNode(group)->text(0), "staff");
  EXPECT_EQ(Children(t.publicFoldersNode()), QStringList{"Common"});
  EXPECT_EQ(NavigationTree::NodeImage(t.folderNode(common)), static_cast<int>(TreeImage::NoteFolder));
  EXPECT_EQ(Children(t.folderNode(common)), QStringList{"Minutes"});
}

TEST_P(Tree, ClicksChooseThePageAndTheActionButtons) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("staff");
  const std::int32_t personal = AddFolder("Inbox", ann);
  const std::int32_t shared = AddFolder("Common", -1);
  NavigationTree& t = tree();

  // The Users heading stands for no single record, so neither Delete nor Properties has anything
  // to act on.
  Click(t.usersNode());
  EXPECT_EQ(state().AdminPage, page::kUserList);
  EXPECT_EQ(ViewName(), "userListView");
  EXPECT_FALSE(Enabled(command::kDelete));
  EXPECT_FALSE(Enabled(command::kProperties));

  Click(t.userNode(1));  // the built-in administrator: never deleted
  EXPECT_EQ(state().AdminPage, page::kUser);
  EXPECT_EQ(state().SelectedUserId, 1);
  EXPECT_TRUE(Enabled(command::kProperties));
  EXPECT_FALSE(Enabled(command::kDelete));

  Click(t.userNode(ann));
  EXPECT_EQ(state().SelectedUserId, ann);
  // OwnerContext follows the clicked node: the user's own id here, the folder's owner for a
  // personal folder, and -1 for a public folder.
  EXPECT_EQ(state().OwnerContext, ann);
  EXPECT_TRUE(Enabled(command::kDelete));
  EXPECT_THAT(PageText().toStdString(), HasSubstr("the folders for ann"));
  // The widget's address is kept so that the second click can be checked by identity; a rebuilt
  // page with the same text would not pass.
  QWidget* userPage = frame().view();
  Click(t.userNode(ann));  // the same user again: the page is not built anew
  EXPECT_EQ(frame().view(), userPage);

  Click(t.groupNode(group));
  EXPECT_EQ(state().AdminPage, page::kGroup);
  EXPECT_EQ(state().SelectedGroupId, group);
  // Moving to a group clears the user chosen before, so SelectedUserId goes from ann's id to -1
  // and does not linger beside the group.
  EXPECT_EQ(state().SelectedUserId, -1);

  Click(t.folderNode(personal));
  EXPECT_EQ(state().AdminPage, page::kFolder);
  EXPECT_EQ(state().SelectedFolderId, personal);
  EXPECT_EQ(state().OwnerContext, ann);
  EXPECT_EQ(t.adminState().kind, node_kind::kPersonalFolder);

  // Personal and public folders share the page code kFolder. What tells them apart is the owner
  // context and the kind in adminState().
  Click(t.folderNode(shared));
  EXPECT_EQ(state().OwnerContext, -1);
  EXPECT_EQ(t.adminState().kind, node_kind::kPublicFolders);
  EXPECT_EQ(t.adminState().id, shared);

  Click(t.settingsNode());
  EXPECT_EQ(state().AdminPage, page::kSettings);
  EXPECT_THAT(PageText().toStdString(), HasSubstr("Korvel Settings"));
  Click(t.rootNode());
  EXPECT_EQ(state().AdminPage, page::kTitle);
}

TEST_P(Tree, KeyboardMovesSelectLikeAClick) {
  tree();
  // The click gives the keys a known starting node. Without it the result of Right and Down would
  // depend on which item was current.
  Click(tree().usersNode());
  QTest::keyClick(&tree(), Qt::Key_Right);  // opens Users
  QTest::keyClick(&tree(), Qt::Key_Down);   // the first user, the built-in administrator
  EXPECT_EQ(state().SelectedUserId, 1);
  EXPECT_EQ(state().AdminPage, page::kUser);
}

TEST_P(Tree, AFolderDeletedElsewhereRebuildsTheTreeAroundItsUser) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t inbox = AddFolder("Inbox", ann);
  tree();
  Click(tree().userNode(ann));
  // The row is removed on the test's own connection after the tree has loaded, so the console is
  // not told. The node is stale until the click below meets it.
  ASSERT_TRUE(raw_->exec("DELETE FROM Folders WHERE ID=?", {inbox}));
  Click(tree().folderNode(inbox));
  // Nodes are looked up again by id from here on, because a rebuild can destroy the items that
  // earlier pointers referred to.
  EXPECT_EQ(tree().folderNode(inbox), nullptr);
  EXPECT_EQ(tree().currentItem(), tree().userNode(ann));
  EXPECT_EQ(state().AdminPage, page::kUser);
}

TEST_P(Tree, UserAndGroupUpdatesAddRenameAndRedraw) {
  NavigationTree& t = tree();
  const std::int32_t ann = AddUser("ann");
  // This plays the part of the user dialog: it leaves the id and name in the shared state, then
  // sends the update code. State has to be filled before UpdateTree(), which takes its input from
  // there.
  state().SelectedUserId = ann;
  state().SelectedUserName = "ann";
  frame().UpdateTree(update::kUserAdded);
  ASSERT_NE(t.userNode(ann), nullptr);
  EXPECT_EQ(t.currentItem(), t.userNode(ann));
  EXPECT_EQ(state().AdminPage, page::kUser);
  EXPECT_EQ(NavigationTree::NodeImage(t.userNode(ann)), static_cast<int>(TreeImage::User));

  // The database row still says "ann". The node turning into "annie" shows that a rename takes its
  // text from the state and not from a new query.
  state().SelectedUserName = "annie";
  // The icon change is a one-time request. The update applies it and puts it back to kNone, so
  // that a later rename does not change the image again.
  state().UserIconChange = user_icon::kCheckedBySystem;
  frame().UpdateTree(update::kUserChanged);
  EXPECT_EQ(t.userNode(ann)->text(0), "annie");
  EXPECT_EQ(NavigationTree::NodeImage(t.userNode(ann)), static_cast<int>(TreeImage::SystemCheckedUser));
  EXPECT_EQ(state().UserIconChange, user_icon::kNone);

  const std::int32_t group = AddGroup("staff");
  state().SelectedGroupId = group;
  state().SelectedGroupName = "staff";
  frame().UpdateTree(update::kGroupAdded);
  ASSERT_NE(t.groupNode(group), nullptr);
  EXPECT_EQ(state().AdminPage, page::kGroup);
  // As with the user, the new name exists only in the state, and the same node must show it and
  // stay current.
  state().SelectedGroupName = "team";
  frame().UpdateTree(update::kGroupChanged);
  EXPECT_EQ(t.groupNode(group)->text(0), "team");
  EXPECT_EQ(t.currentItem(), t.groupNode(group));

  // Updates whose node is unknown, and codes the tree does not know, change nothing.
  const int nodes = t.topLevelItem(0)->childCount();
  // No user has id 9999, so the lookup for the rename finds no node and the update has to end
  // without touching the tree.
  state().SelectedUserId = 9999;
  frame().UpdateTree(update::kUserChanged);
  frame().UpdateTree(58);
  frame().UpdateTree(-1);
  EXPECT_EQ(t.topLevelItem(0)->childCount(), nodes);
  // Checks that repainting is on again after the updates that did nothing. With updates left
  // disabled, a Qt widget would stop redrawing.
  EXPECT_TRUE(t.updatesEnabled());
}

TEST_P(Tree, FolderUpdatesPlaceAndMoveNodes) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t inbox = AddFolder("Inbox", ann);
  const std::int32_t common = AddFolder("Common", -1);
  NavigationTree& t = tree();
  ConsoleState& s = state();

  // A user's new top-level folder goes under its owner, even when a folder was selected.
  Click(t.folderNode(inbox));
  // The new folder is created with parent 0 while Inbox is selected, so placing it by the current
  // selection would put it one level too deep.
  const std::int32_t notes = AddFolder("Notes", ann, 0, 5);
  // Mode 1 stands for a personal folder and mode 0 for a public one. It decides whether a new
  // top-level folder goes under SelectedUserId or under Public Folders.
  s.FolderDialogMode = 1;
  s.SelectedUserId = ann;
  s.SelectedFolderId = notes;
  s.SelectedFolderName = "Notes";
  s.SelectedFolderType = 5;
  s.FolderChangeKind = 3;  // folds onto 1
  frame().UpdateTree(update::kFolderAdded);
  ASSERT_NE(t.folderNode(notes), nullptr);
  EXPECT_EQ(t.folderNode(notes)->parent(), t.userNode(ann));
  EXPECT_EQ(NavigationTree::NodeImage(t.folderNode(notes)), static_cast<int>(TreeImage::NoteFolder));
  // The kind is used up by the update. If it stayed set, the next folder update could repeat this
  // placement.
  EXPECT_EQ(s.FolderChangeKind, 0);
  EXPECT_EQ(s.AdminPage, page::kFolder);

  // A public one under Public Folders; a sub-folder under its parent.
  const std::int32_t archive = AddFolder("Archive", -1);
  // Only the mode and the folder's own fields are set anew; SelectedUserId is not cleared here, so
  // the mode must lead to Public Folders.
  s.FolderDialogMode = 0;
  s.SelectedFolderId = archive;
  s.SelectedFolderName = "Archive";
  s.SelectedFolderType = 0;
  s.FolderChangeKind = folder_change::kAddedAtTop;
  frame().UpdateTree(update::kFolderAdded);
  EXPECT_EQ(t.folderNode(archive)->parent(), t.publicFoldersNode());
  const std::int32_t old = AddFolder("2020", -1, archive);
  s.SelectedFolderId = old;
  s.SelectedFolderName = "2020";
  // The parent id is used for one update and is then expected to be back at 0, like the change
  // kind.
  s.FolderParentId = archive;
  s.FolderChangeKind = folder_change::kAddedUnderParent;
  frame().UpdateTree(update::kFolderAdded);
  EXPECT_EQ(t.folderNode(old)->parent(), t.folderNode(archive));
  EXPECT_EQ(s.FolderParentId, 0);

  // A sub-folder without a parent id adds nothing.
  s.SelectedFolderId = 4242;
  // FolderParentId is still 0 from the update before, which is what makes this the case without a
  // parent. Setting it earlier in the test would change what is checked.
  s.FolderChangeKind = folder_change::kAddedUnderParent;
  frame().UpdateTree(update::kFolderAdded);
  EXPECT_EQ(t.folderNode(4242), nullptr);

  // Renamed in place, then moved with its sub-folder under Common.
  s.SelectedFolderId = archive;
  s.SelectedFolderName = "Old Things";
  s.FolderChangeKind = folder_change::kChangedSameParent;
  frame().UpdateTree(update::kFolderChanged);
  EXPECT_EQ(t.folderNode(archive)->text(0), "Old Things");
  // The row is moved in the database before the tree is told, so that both agree by the time the
  // update places the node. UpdateFolder returns 0 on success.
  ASSERT_EQ(db().UpdateFolder(archive, -1, "Old Things", common, 0, 0), 0) << db().GetErrorMessage();
  s.FolderParentId = common;
  s.OwnerContext = -1;
  s.FolderChangeKind = 8;  // folds onto 6
  frame().UpdateTree(update::kFolderChanged);
  ASSERT_NE(t.folderNode(archive), nullptr);
  EXPECT_EQ(t.folderNode(archive)->parent(), t.folderNode(common));
  // The state names only the moved folder, not "2020" below it. The sub-folder has to come along
  // by itself and keep Archive as its parent.
  ASSERT_NE(t.folderNode(old), nullptr);
  EXPECT_EQ(t.folderNode(old)->parent(), t.folderNode(archive));
  EXPECT_EQ(t.currentItem(), t.folderNode(archive));

  // 89 selects a folder and reads its owner.
  s.SelectedFolderId = inbox;
  // Set to a wrong owner on purpose. Ann's id can then appear afterwards only because the update
  // looked up who owns Inbox.
  s.OwnerContext = -1;
  frame().UpdateTree(update::kSelectFolder);
  EXPECT_EQ(t.currentItem(), t.folderNode(inbox));
  EXPECT_EQ(s.OwnerContext, ann);
  EXPECT_EQ(s.SelectedUserId, ann);
}

TEST_P(Tree, DeletingAUserAsksThenRemovesRowAndNode) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t bob = AddUser("bob");
  const std::int32_t inbox = AddFolder("Inbox", bob);
  // ann's folder below bob's: it stays when bob goes, at the top of ann's folders.
  const std::int32_t annsBelow = AddFolder("Shared", ann, inbox);
  // The chain is Inbox (bob), Shared (ann), Deeper (ann). It shows that a kept folder moves with
  // what is below it and is not flattened.
  const std::int32_t annsDeeper = AddFolder("Deeper", ann, annsBelow);
  NavigationTree& t = tree();

  QMenu* menu = RightClick(t.userNode(bob));
  ASSERT_NE(menu, nullptr);
  // The answer is queued before trigger(), because the question is asked while trigger() runs. The
  // same order holds for the other deletes here.
  parts().messages.Answer({common::ui::MessageAnswer::No});
  MenuAction(menu, tree_command::kDeleteUser)->trigger();
  EXPECT_TRUE(RowExists("Users", bob));
  ASSERT_NE(t.userNode(bob), nullptr);
  EXPECT_EQ(LastMessageName(), "deleteUserQuestion");

  menu = RightClick(t.userNode(bob));
  parts().messages.Answer({common::ui::MessageAnswer::Yes});
  MenuAction(menu, tree_command::kDeleteUser)->trigger();
  EXPECT_FALSE(RowExists("Users", bob));
  // Bob's own folder goes with him, although only the user was named in the command.
  EXPECT_FALSE(RowExists("Folders", inbox));
  EXPECT_EQ(t.userNode(bob), nullptr);
  EXPECT_EQ(t.folderNode(inbox), nullptr);
  ASSERT_TRUE(RowExists("Folders", annsBelow));
  ASSERT_NE(t.folderNode(annsBelow), nullptr);
  // Shared lost its parent Inbox, so it becomes a top-level folder of its owner. Deeper still has
  // its parent and must stay below it.
  EXPECT_EQ(t.folderNode(annsBelow)->parent(), t.userNode(ann));
  ASSERT_NE(t.folderNode(annsDeeper), nullptr);
  EXPECT_EQ(t.folderNode(annsDeeper)->parent(), t.folderNode(annsBelow));
  // The previous user takes its place.
  EXPECT_EQ(t.currentItem(), t.userNode(ann));
  EXPECT_EQ(state().SelectedUserId, ann);
  EXPECT_EQ(state().AdminPage, page::kUser);
}

TEST_P(Tree, AFailedUserDeleteKeepsTheNodeAndSaysWhy) {
  const std::int32_t ann = AddUser("ann");
  // Makes the database refuse to delete this one row, so the failure comes after the user has said
  // Yes and not from the question.
  RefuseDeleteOf("Users", ann);
  NavigationTree& t = tree();
  QMenu* menu = RightClick(t.userNode(ann));
  parts().messages.Answer({common::ui::MessageAnswer::Yes});
  MenuAction(menu, tree_command::kDeleteUser)->trigger();
  EXPECT_TRUE(RowExists("Users", ann));
  ASSERT_NE(t.userNode(ann), nullptr);
  // The question was shown first and the failure second; the last message must therefore be the
  // failure, with a reason in its text.
  const ShownMessage shown = testing::LastShown(parts().messages);
  EXPECT_EQ(shown.objectName, "deleteFailedMessage");
  EXPECT_FALSE(shown.text.isEmpty());
  // The node is still known to the tree: a later rename reaches it.
  state().SelectedUserId = ann;
  state().SelectedUserName = "annie";
  frame().UpdateTree(update::kUserChanged);
  EXPECT_EQ(t.userNode(ann)->text(0), "annie");
}

TEST_P(Tree, TheBuiltInUsersDeleteIsGreyedAndRefused) {
  QMenu* menu = RightClick(tree().userNode(1));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(MenuAction(menu, tree_command::kDeleteUser)->isEnabled());
  EXPECT_TRUE(MenuAction(menu, tree_command::kUserProperties)->isEnabled());
  // Runs the command directly, past the greyed menu entry. The refusal must sit in the command
  // too, and it comes before the question, since no message is shown.
  tree().RunCommand(tree_command::kDeleteUser);
  EXPECT_TRUE(RowExists("Users", 1));
  EXPECT_TRUE(parts().messages.shown().empty());
  EXPECT_EQ(RightClick(tree().rootNode()), nullptr);  // the root has no menu
}

TEST_P(Tree, AFolderSubtreeIsDeletedBottomUpAndStopsAtTheFirstFailure) {
  const std::int32_t top = AddFolder("Top", -1);
  const std::int32_t middle = AddFolder("Middle", -1, top);
  const std::int32_t leaf = AddFolder("Leaf", -1, middle);
  const std::int32_t locked = AddFolder("Locked", -1, top);
  // The shape is Top with the children Middle and Locked, and Leaf below Middle. Locked is the
  // second branch, so the first one can be finished before the refusal.
  RefuseDeleteOf("Folders", locked);
  NavigationTree& t = tree();

  QMenu* menu = RightClick(t.folderNode(top));
  parts().messages.Answer({common::ui::MessageAnswer::Yes});
  MenuAction(menu, tree_command::kDeleteFolder)->trigger();
  // Leaf goes before Middle, then Locked is refused and Top is not reached. The earlier deletes
  // stay done: the subtree is not deleted as one all-or-nothing step.
  EXPECT_FALSE(RowExists("Folders", leaf));
  EXPECT_FALSE(RowExists("Folders", middle));
  EXPECT_TRUE(RowExists("Folders", locked));
  EXPECT_TRUE(RowExists("Folders", top));
  // The tree shows what is left.
  EXPECT_EQ(t.folderNode(leaf), nullptr);
  EXPECT_EQ(t.folderNode(middle), nullptr);
  ASSERT_NE(t.folderNode(top), nullptr);
  // The node for Top has to lose Middle although the command failed, so the tree is brought up to
  // date after a partial delete as well.
  EXPECT_EQ(Children(t.folderNode(top)), QStringList{"Locked"});
  EXPECT_EQ(LastMessageName(), "deleteFailedMessage");
}

TEST_P(Tree, DeletingAFolderWithSubFoldersRemovesAllAndSelectsTheOwner) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t inbox = AddFolder("Inbox", ann);
  const std::int32_t child = AddFolder("Child", ann, inbox);
  const std::int32_t grandChild = AddFolder("Grandchild", ann, child);
  NavigationTree& t = tree();
  // The ribbon's Delete acts on the selected node, so the folder is clicked first. One Yes then
  // covers the folder and both levels below it.
  Click(t.folderNode(inbox));
  parts().messages.Answer({common::ui::MessageAnswer::Yes});
  frame().RunCommand(command::kDelete);
  for (std::int32_t id : {inbox, child, grandChild}) {
    EXPECT_FALSE(RowExists("Folders", id)) << id;
    EXPECT_EQ(t.folderNode(id), nullptr) << id;
  }
  EXPECT_EQ(t.currentItem(), t.userNode(ann));
  EXPECT_EQ(state().AdminPage, page::kUser);
  EXPECT_EQ(state().SelectedUserId, ann);
}

// Bob's folders (with his items and a right of ann's) sit below ann's: deleting her top folder
// deletes only hers, and his move, whole, to the top of his own folders, in the database and
// in the tree.
TEST_P(Tree, DeletingAFolderKeepsAnotherOwnersFoldersBelowItAndShowsThemUnderTheirOwner) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t bob = AddUser("bob");
  const std::int32_t annTop = AddFolder("Projects", ann);
  const std::int32_t annOld = AddFolder("Old", ann, annTop);
  const std::int32_t bobs = AddFolder("Bob's notes", bob, annOld);
  const std::int32_t bobsDrafts = AddFolder("Drafts", bob, bobs);
  // The chain is Projects and Old (ann), then Bob's notes (bob), with Drafts (bob) and Ann's reply
  // (ann) below. Ann's reply is hers, but it stays because its parent stays.
  const std::int32_t annBelowBob = AddFolder("Ann's reply", ann, bobs);
  // Gives ann level 7 on bob's folder; the 0 marks her as a user, where 1 would mark a group. The
  // Routing query below looks for this very row.
  Grant(bobs, ann, 0, 7);
  ASSERT_TRUE(raw_->exec("INSERT INTO Items(UserID,FolderID,LastItemUpdate,DataSize) VALUES(?,?,'1',0)", {bob, bobs}))
      << raw_->lastError().text;
  NavigationTree& t = tree();

  Click(t.folderNode(annTop));
  parts().messages.Answer({common::ui::MessageAnswer::Yes});
  frame().RunCommand(command::kDelete);
  EXPECT_FALSE(RowExists("Folders", annTop));
  EXPECT_FALSE(RowExists("Folders", annOld));
  for (const std::int32_t kept : {bobs, bobsDrafts, annBelowBob}) EXPECT_TRUE(RowExists("Folders", kept)) << kept;
  // Only the uppermost kept folder gets a new parent, -1 for the top. Drafts still points at it,
  // so the branch moves whole.
  EXPECT_EQ(Number("SELECT Parent FROM Folders WHERE ID=?", {bobs}), -1);
  EXPECT_EQ(Number("SELECT Parent FROM Folders WHERE ID=?", {bobsDrafts}), bobs);
  EXPECT_EQ(Number("SELECT count(*) FROM Items WHERE FolderID=?", {bobs}), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM Routing WHERE TargetID=? AND TargetType=0 AND ScrID=?", {bobs, ann}), 1);

  EXPECT_EQ(t.folderNode(annTop), nullptr);
  EXPECT_EQ(t.folderNode(annOld), nullptr);
  ASSERT_NE(t.folderNode(bobs), nullptr);
  EXPECT_EQ(t.folderNode(bobs)->parent(), t.userNode(bob));
  ASSERT_NE(t.folderNode(bobsDrafts), nullptr);
  EXPECT_EQ(t.folderNode(bobsDrafts)->parent(), t.folderNode(bobs));
  ASSERT_NE(t.folderNode(annBelowBob), nullptr);
  EXPECT_EQ(t.folderNode(annBelowBob)->parent(), t.folderNode(bobs));
  EXPECT_EQ(t.currentItem(), t.userNode(ann));
  // The last message is still the question, so no failure was reported after it.
  EXPECT_EQ(LastMessageName(), "deleteFolderQuestion");
}

TEST_P(Tree, NewFolderFromAFolderMenuTakesItsModeFromTheOwner) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t personal = AddFolder("Inbox", ann);
  const std::int32_t shared = AddFolder("Common", -1);
  NavigationTree& t = tree();
  // Set to the opposite of what is expected, so that the 1 below can come only from the menu
  // command. The second half does the same with 1 and 0.
  state().FolderDialogMode = 0;
  QMenu* menu = RightClick(t.folderNode(personal));
  MenuAction(menu, tree_command::kNewSubFolder)->trigger();
  EXPECT_EQ(state().FolderDialogMode, 1);
  state().FolderDialogMode = 1;
  menu = RightClick(t.folderNode(shared));
  MenuAction(menu, tree_command::kNewSubFolder)->trigger();
  EXPECT_EQ(state().FolderDialogMode, 0);
  // The two numbers are the owner and the folder to edit. The folder is -1 because a new one is
  // being made; the owner is ann for her Inbox and -1 for the public folder.
  const std::vector<test::RecordingLauncher::Call> expected{{"EditFolder", ann, -1}, {"EditFolder", -1, -1}};
  EXPECT_EQ(parts().launcher.calls, expected);
}

TEST_P(Tree, MenusOpenTheirDialogs) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("staff");
  const std::int32_t folder = AddFolder("Inbox", ann);
  NavigationTree& t = tree();
  // The node pointers are taken once for the whole loop. That works because the launcher here
  // records the calls, so no dialog changes the tree between cases.
  const struct {
    QTreeWidgetItem* node;
    int command;
    test::RecordingLauncher::Call call;
  } kCases[] = {
      {t.usersNode(), tree_command::kNewUser, {"EditUser", -1, -1}},
      {t.groupsNode(), tree_command::kNewGroup, {"EditGroup", -1, 0}},
      {t.publicFoldersNode(), tree_command::kNewPublicFolder, {"EditFolder", -1, -1}},
      {t.settingsNode(), tree_command::kSettingsProperties, {"ServerSettings", -1, 0}},
      {t.userNode(ann), tree_command::kNewUserFolder, {"EditFolder", ann, -1}},
      {t.userNode(ann), tree_command::kUserProperties, {"EditUser", ann, -1}},
      {t.groupNode(group), tree_command::kGroupProperties, {"EditGroup", group, 0}},
      {t.folderNode(folder), tree_command::kFolderProperties, {"EditFolder", ann, folder}},
  };
  for (const auto& c : kCases) {
    // Cleared for each case, so the size check below counts the calls of this command alone. It is
    // fatal because the next check reads element 0.
    parts().launcher.calls.clear();
    QMenu* menu = RightClick(c.node);
    ASSERT_NE(menu, nullptr) << c.command;
    QAction* action = MenuAction(menu, c.command);
    ASSERT_NE(action, nullptr) << c.command;
    action->trigger();
    ASSERT_EQ(parts().launcher.calls.size(), 1u) << c.command;
    EXPECT_EQ(parts().launcher.calls[0], c.call) << c.command;
  }
}

TEST_P(Tree, DoubleClicksOpenTheSettingsAndGroupDialogs) {
  const std::int32_t group = AddGroup("staff");
  const std::int32_t ann = AddUser("ann");
  NavigationTree& t = tree();
  // The third double-click must add no call; comparing the whole list proves it, since a third
  // entry would make the lists differ.
  DoubleClick(t.settingsNode());
  DoubleClick(t.groupNode(group));
  DoubleClick(t.userNode(ann));  // users open nothing
  const std::vector<test::RecordingLauncher::Call> expected{{"ServerSettings", -1, 0}, {"EditGroup", group, 0}};
  EXPECT_EQ(parts().launcher.calls, expected);
}

TEST_P(Tree, AReloadSelectsTheSameRecordAgainOrNothingWhenItIsGone) {
  const std::int32_t group = AddGroup("staff");
  const std::int32_t other = AddGroup("other");
  NavigationTree& t = tree();
  Click(t.groupNode(group));
  // Added after the tree was loaded, so it can show up only through Reload(). That makes three
  // groups: staff, other and this one.
  AddGroup("added meanwhile");
  t.Reload();
  ASSERT_NE(t.groupNode(group), nullptr);
  EXPECT_EQ(t.currentItem(), t.groupNode(group));
  EXPECT_EQ(state().SelectedGroupId, group);
  EXPECT_EQ(t.groupsNode()->childCount(), 3);

  Click(t.groupNode(other));
  // Deleted through the data layer and not through the tree, so the selection still points at a
  // group that no longer exists when Reload() runs.
  ASSERT_EQ(db().DeleteGroup(other), 0);
  t.Reload();
  EXPECT_EQ(t.groupNode(other), nullptr);
  // A lost group leaves 0 here, not the -1 that a click on another kind of node leaves in the user
  // id.
  EXPECT_EQ(state().SelectedGroupId, 0);
  EXPECT_EQ(state().AdminPage, page::kGroup);  // the previous page stays
}

// TEST_P bodies run only through an instantiation, so removing this would leave the tests above
// without any engine to run on.
KORVEL_INSTANTIATE_ENGINES(Tree);

}  // namespace
}  // namespace korvel::console
