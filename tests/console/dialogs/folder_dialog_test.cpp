// SPDX-License-Identifier: Apache-2.0
// The folder dialog on both engines: new and existing public and personal folders, their
// parents and rights, edited with QTest, saved and read back from the database.
#include "console/dialogs/folder_dialog.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <memory>

#include "console/dialogs/entry_combo_box.h"
#include "console/dialogs/folder_picker.h"
#include "console/dialogs/folder_rights.h"
#include "tests/console/dialogs/dialog_fixture.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;

// Takes the folder dialog from opening to saved rows. A test seeds users, folders and rights,
// calls OpenFolder, works the controls by object name and then compares the tables, the selection
// left in state_ and the updates sent to shell_. An owner of -1 stands for a public folder and a
// folder of -1 for a new one. OpenFolder has to come before the control helpers, which go through
// dialog_. The last test needs no dialog: it checks the function that turns the rows shown into a
// list of right writes.
class FolderDialog : public DialogTest {
 protected:
  // Builds a new dialog and loads it from the database, so a second call within a test also shows
  // what the first dialog saved. Pointers to the earlier dialog's controls are dead after it.
  CNewPublicFolder& OpenFolder(std::int32_t owner, std::int32_t folder) {
    dialog_ = std::make_unique<CNewPublicFolder>(context_, owner, folder);
    EXPECT_TRUE(dialog_->Load());
    Open(*dialog_);
    return *dialog_;
  }
  // A folder row with the given ID (IDs above 65535 show that no id is cut to 16 bits).
  void AddFolderWithId(std::int32_t id, const std::string& name, std::int32_t parent, std::int32_t owner,
                       std::int32_t inherit = 0) {
    // The ID is written outright instead of being assigned by the database, so a test can choose
    // two ids with the same low 16 bits, such as 4 and 65540.
    Exec("insert into Folders(ID,FolderName,FolderType,Parent,UserID,InheritParentAccess,LastItemUpdate) "
         "values(?,?,0,?,?,?,'20090305070809010')",
         {id, name, parent, owner, inherit});
  }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(*dialog_, name); }
  QLineEdit* Name() { return Find<QLineEdit>(*dialog_, "1000"); }
  CMyComboBox* TypeBox() { return Find<CMyComboBox>(*dialog_, "1016"); }
  CMyComboBoxTree* Parent() { return Find<CMyComboBoxTree>(*dialog_, "1017"); }
  CMyComboBox* Holders() { return Find<CMyComboBox>(*dialog_, "1013"); }
  QComboBox* Level() { return Find<QComboBox>(*dialog_, "1018"); }
  QTreeWidget* Rights() { return Find<QTreeWidget>(*dialog_, "1020"); }
  QCheckBox* Inherit() { return Find<QCheckBox>(*dialog_, "1021"); }
  // Looks the parent up by folder id, so the test depends neither on entry order nor on names. An
  // id the picker does not offer fails the ASSERT, which ends this helper but not the test.
  void ChooseParent(std::int32_t folderId) {
    const int index = Parent()->FindFolder(folderId);
    ASSERT_GE(index, 0) << folderId;
    Parent()->setCurrentIndex(index);
  }
  // levelIndex is a position in the level box, not the access level stored: position 1 is saved as
  // 1 and position 3 as 7.
  void GrantInDialog(const QString& holder, int levelIndex) {
    Holders()->setCurrentIndex(Holders()->findText(holder));
    ASSERT_GE(Holders()->currentIndex(), 0) << holder.toStdString();
    Level()->setCurrentIndex(levelIndex);
    Click(Button("1014"));
  }
  // Gives null when the holder is not listed, which tests use to check that a right is gone.
  QTreeWidgetItem* Row(const QString& holder) { return Rights()->findItems(holder, Qt::MatchExactly).value(0); }
  void Select(const QString& holder) {
    QTreeWidgetItem* row = Row(holder);
    ASSERT_NE(row, nullptr) << holder.toStdString();
    Rights()->setCurrentItem(row);
  }
  // The level of a right held on a folder; -1 when there is none.
  std::int64_t RightOn(std::int32_t folder, std::int32_t holder, std::int32_t kind) {
    // Tests pass kind 0 for users and 1 for groups. The kind belongs in the lookup because a user
    // and a group can have the same number.
    return Scalar("select AccessLevel from Routing where TargetID=? and TargetType=0 and ScrID=? and ScrType=?",
                  {folder, holder, kind});
  }
  // A column name cannot be a bound parameter, so it is joined into the statement; callers pass
  // fixed names. The folder id is bound.
  std::int64_t Column(const char* column, std::int32_t folder) {
    return Scalar(std::string("select ") + column + " from Folders where ID=?", {folder});
  }
  // A rejected dialog also has result 0, so visibility has to be checked with it.
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }

  std::unique_ptr<CNewPublicFolder> dialog_;
};

TEST_P(FolderDialog, ANewPublicFolderNeedsATypeAndIsWrittenWithItsRights) {
  const auto team = AddGroup("Team");
  OpenFolder(-1, -1);
  EXPECT_EQ(dialog_->windowTitle(), "New Public Folder");
  EXPECT_EQ(TypeBox()->currentText(), " [Select type...]");
  // The new folder starts at the top level, where there is no parent to inherit from.
  EXPECT_FALSE(Inherit()->isEnabled());
  Type(Name(), "Projects");
  // The type box still shows its prompt entry, so OK has to stop at a balloon and leave the
  // Folders table empty.
  Click(Button("1"));
  ASSERT_NE(LastBalloon(), nullptr);
  EXPECT_EQ(LastBalloon()->objectName, "1016");
  EXPECT_EQ(LastBalloon()->title, "Folder Type");
  EXPECT_EQ(LastBalloon()->text, "Please choose the type of folder you wish to create.   ");
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(Scalar("select count(*) from Folders"), 0);

  // The texts in the type box begin with a space, and findText matches the whole text, so the
  // space is needed here.
  TypeBox()->setCurrentIndex(TypeBox()->findText(" Calendar"));
  GrantInDialog("Team", 3);
  // The tree shows the folder's page when it is told: the rights must be written by then.
  std::int64_t rightWhenTold = -1;
  // The folder id is read when the update arrives, not when the lambda is made. The dialog must
  // therefore have set SelectedFolderId, as well as written the right, before it tells the shell.
  shell_.onUpdate = [&](int) { rightWhenTold = RightOn(state_.SelectedFolderId, team, 1); };
  Click(Button("1"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  const std::int32_t id = state_.SelectedFolderId;
  EXPECT_EQ(Text("select FolderName from Folders where ID=?", {id}), "Projects");
  EXPECT_EQ(Column("FolderType", id), 1);
  EXPECT_EQ(Column("Parent", id), -1);
  EXPECT_EQ(Column("UserID", id), -1);
  EXPECT_EQ(Column("InheritParentAccess", id), 0);
  EXPECT_EQ(RightOn(id, team, 1), 7);
  EXPECT_EQ(rightWhenTold, 7);
  // The group's right is the sole one: a public folder gets no owner's right, unlike the personal
  // folder in the next test.
  EXPECT_EQ(Scalar("select count(*) from Routing where TargetID=? and TargetType=0", {id}), 1);
  // Folder and right are written in one save, and the shell is told once.
  EXPECT_EQ(shell_.updates, std::vector<int>{update::kFolderAdded});
  EXPECT_EQ(state_.FolderChangeKind, folder_change::kAddedAtTop);
  EXPECT_EQ(state_.SelectedFolderType, 1);
  EXPECT_EQ(state_.SelectedFolderName, "Projects");
  EXPECT_EQ(state_.FolderParentId, -1);
}

// Folder ids above 16 bits: the parent chosen is the parent saved, never the folder whose id
// has the same low 16 bits.
TEST_P(FolderDialog, ThePickerCarriesFullFolderIds) {
  const auto ann = AddUser("ann");
  // 65540 is 65536 + 4. If the id were cut to 16 bits, the new folder would be saved under "Low".
  AddFolderWithId(4, "Low", -1, ann);
  AddFolderWithId(65540, "High", -1, ann);
  AddFolderWithId(65541, "Below high", 65540, ann);
  // For a new folder the dialog preselects the folder that is selected in state_ at opening, so
  // this has to be set first.
  state_.SelectedFolderId = 65541;
  OpenFolder(ann, -1);
  EXPECT_EQ(dialog_->windowTitle(), "New Personal Folder");
  EXPECT_EQ(Parent()->currentText(), "Below high");
  // "[Top Level...]" is at depth 0, "High" at 1 and "Below high" at 2.
  EXPECT_EQ(Parent()->DepthAt(Parent()->currentIndex()), 2);
  EXPECT_TRUE(Inherit()->isEnabled());
  ChooseParent(65540);
  Type(Name(), "Sub");
  TypeBox()->setCurrentIndex(1);
  // The box starts unchecked for a new folder, so one click switches inheritance on and 1 is
  // saved.
  Click(Inherit());
  Click(Button("1"));
  const std::int32_t id = state_.SelectedFolderId;
  EXPECT_EQ(Column("Parent", id), 65540);
  EXPECT_EQ(Column("UserID", id), ann);
  EXPECT_EQ(Column("InheritParentAccess", id), 1);
  EXPECT_EQ(RightOn(id, ann, 0), 15);  // the owner's right comes with the folder
  EXPECT_EQ(state_.FolderChangeKind, folder_change::kAddedUnderParent);
  EXPECT_EQ(state_.FolderParentId, 65540);
  EXPECT_EQ(state_.SelectedUserId, ann);
}

TEST_P(FolderDialog, AnExistingFolderOffersNeitherItselfNorItsSubFoldersAsParent) {
  const auto ann = AddUser("ann");
  const auto top = AddFolder("Top", -1, ann);
  const auto edited = AddFolder("Edited", top, ann);
  const auto below = AddFolder("Below", edited, ann);
  AddFolder("Deeper", below, ann);
  AddFolder("Other", -1, ann);
  const auto child = AddFolder("Child of top", top, ann);
  OpenFolder(ann, edited);
  EXPECT_EQ(dialog_->windowTitle(), "Edit Personal Folder");
  std::vector<std::pair<QString, int>> entries;
  for (int i = 0; i < Parent()->count(); ++i) entries.emplace_back(Parent()->itemText(i), Parent()->DepthAt(i));
  // "Edited", "Below" and "Deeper" are left out, since putting a folder under itself or its own
  // descendant would make a loop. "Child of top" is a sibling and stays.
  const std::vector<std::pair<QString, int>> expected{
      {"[Top Level...]", 0}, {"Top", 1}, {"Child of top", 2}, {"Other", 1}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Parent()->currentText(), "Top");
  // An existing folder keeps its type: the box holds a single entry and cannot be used.
  EXPECT_EQ(TypeBox()->count(), 1);
  EXPECT_FALSE(TypeBox()->isEnabled());

  // Moved under another parent: change kind 6; then under the same parent: 5.
  ChooseParent(child);
  Click(Button("1"));
  EXPECT_EQ(Column("Parent", edited), child);
  EXPECT_EQ(state_.FolderChangeKind, folder_change::kChangedMoved);
  // The parent is now "Child of top" and is left alone, so a rename by itself reports the
  // same-parent kind.
  OpenFolder(ann, edited);
  Retype(Name(), "Renamed");
  Click(Button("1"));
  EXPECT_EQ(state_.FolderChangeKind, folder_change::kChangedSameParent);
  EXPECT_EQ(Text("select FolderName from Folders where ID=?", {edited}), "Renamed");
  // shell_ is not cleared between the two dialogs, so the list holds one update from each.
  EXPECT_EQ(shell_.updates, (std::vector<int>{update::kFolderChanged, update::kFolderChanged}));
  // Every kind the dialog reports is one the tree handles as it is.
  EXPECT_EQ(NormalFolderChangeKind(state_.FolderChangeKind), state_.FolderChangeKind);
}

TEST_P(FolderDialog, TheTopLevelTakesNoRightsFromAParent) {
  const auto parent = AddFolder("Parent", -1, -1);
  // The last argument stores the inherit flag as 1, so the dialog opens with the box checked.
  const auto folder = AddFolder("Folder", parent, -1, 1);
  OpenFolder(-1, folder);
  EXPECT_EQ(dialog_->windowTitle(), "Edit Public Folder");
  EXPECT_TRUE(Inherit()->isChecked());
  EXPECT_TRUE(Inherit()->isEnabled());
  // Index 0 is the "[Top Level...]" entry.
  Parent()->setCurrentIndex(0);
  EXPECT_FALSE(Inherit()->isEnabled());
  Click(Button("1"));
  EXPECT_EQ(Column("Parent", folder), -1);
  // The flag was 1 before. Moving to the top level saves 0 without the user unchecking the box.
  EXPECT_EQ(Column("InheritParentAccess", folder), 0);
  EXPECT_EQ(state_.FolderChangeKind, folder_change::kChangedMoved);
}

TEST_P(FolderDialog, ASystemFolderKeepsItsNameAndParent) {
  const auto ann = AddUser("ann");
  const auto inbox = AddFolder("Inbox", -1, ann);
  // The flag has to be in the row before the dialog loads, as the controls are locked according to
  // it.
  Exec("update Folders set SystemFolder=1 where ID=?", {inbox});
  OpenFolder(ann, inbox);
  EXPECT_TRUE(Name()->isReadOnly());
  EXPECT_FALSE(Parent()->isEnabled());
}

TEST_P(FolderDialog, InheritedRightsShowChangeAndComeBack) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  const auto parent = AddFolder("Parent", -1, ann);
  const auto folder = AddFolder("Folder", parent, ann, 1);
  // The levels build on each other, as the texts below show: 1 is read, 3 adds create, 7 adds edit
  // and 15 adds delete.
  AddRight(ann, 0, parent, 15);
  AddRight(bob, 0, parent, 1);
  AddRight(carl, 0, parent, 3);
  AddRight(carl, 0, folder, 7);  // carl's own right overrides the parent's
  OpenFolder(ann, folder);
  // The owner is not listed; bob's right is taken from the parent, carl's is the folder's own.
  ASSERT_EQ(Rights()->topLevelItemCount(), 2);
  EXPECT_EQ(Row("ann"), nullptr);
  ASSERT_NE(Row("bob"), nullptr);
  EXPECT_EQ(Row("bob")->text(1), "Read");
  EXPECT_EQ(Row("carl")->text(1), "Read/Create/Edit");
  // The owner is kept out of the box as well as the list, so the owner's right cannot be changed
  // here.
  EXPECT_EQ(Holders()->findText("ann"), -1);
  Select("bob");
  EXPECT_FALSE(Button("1015")->isEnabled());  // a taken right cannot be removed
  Select("carl");
  EXPECT_TRUE(Button("1015")->isEnabled());

  // Removing carl's own right shows what the parent gives him again.
  Click(Button("1015"));
  ASSERT_NE(Row("carl"), nullptr);
  EXPECT_EQ(Row("carl")->text(1), "Read/Create");
  // carl is still listed, now through the parent's right, so the box must not offer him a second
  // time.
  EXPECT_EQ(Holders()->findText("carl"), -1);
  // A taken right with a new level becomes the folder's own.
  Select("bob");
  Level()->setFocus();
  // End picks the last level, and the selected row takes it at once without a button.
  QTest::keyClick(Level(), Qt::Key_End);
  EXPECT_EQ(Row("bob")->text(1), "Read/Create/Edit/Delete");
  Click(Button("1"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(RightOn(folder, bob, 0), 15);
  // Removing carl's right deletes the folder's own row and leaves the parent's row, level 3,
  // untouched.
  EXPECT_EQ(RightOn(folder, carl, 0), -1);
  EXPECT_EQ(RightOn(parent, carl, 0), 3);

  // Switching inheritance off takes the parent's rights out of the list and into the box.
  OpenFolder(ann, folder);
  // After reloading, carl is listed through the parent's right alone, which makes him the one to
  // vanish when inheritance is switched off.
  ASSERT_NE(Row("carl"), nullptr);
  Click(Inherit());
  EXPECT_EQ(Row("carl"), nullptr);
  EXPECT_NE(Holders()->findText("carl"), -1);
  EXPECT_NE(Row("bob"), nullptr);  // his own right now
  Click(Inherit());
  // The parent's rights come back within the same dialog, with no save or reload in between.
  EXPECT_NE(Row("carl"), nullptr);
}

TEST_P(FolderDialog, AFailedRightWriteIsReportedAndTheNextOkWritesIt) {
  const auto bob = AddUser("bob");
  const auto folder = AddFolder("Shared", -1, -1);
  OpenFolder(-1, folder);
  GrantInDialog("bob", 1);
  Retype(Name(), "Shared files");
  // Only the rights table is unusable, so the folder row can still be written while the right
  // cannot. It is mended right after the click, before anything reads it.
  BreakTable("Routing");
  Click(Button("1"));
  MendTable("Routing");
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  // The new name stays saved although the right failed: the two writes do not stand or fall
  // together.
  EXPECT_EQ(Text("select FolderName from Folders where ID=?", {folder}), "Shared files");
  EXPECT_TRUE(Button("1")->isEnabled());
  // The dialog still counts the unwritten right as a change, so OK is enabled and a second click
  // can finish the save.
  Click(Button("1"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(RightOn(folder, bob, 0), 1);
  EXPECT_EQ(Scalar("select count(*) from Routing"), 1);
}

TEST_P(FolderDialog, ANewFolderWhoseRightsFailIsNotMadeTwice) {
  AddUser("bob");
  OpenFolder(-1, -1);
  Type(Name(), "Once");
  TypeBox()->setCurrentIndex(1);
  GrantInDialog("bob", 1);
  // With the rights table broken, the first OK creates the folder and then fails on bob's right.
  BreakTable("Routing");
  Click(Button("1"));
  MendTable("Routing");
  EXPECT_TRUE(StillOpen());
  Click(Button("1"));
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Scalar("select count(*) from Folders where FolderName='Once'"), 1);
  EXPECT_EQ(Scalar("select count(*) from Routing"), 1);
  // The second OK works on the folder already made, so it reports a change instead of another
  // addition.
  EXPECT_EQ(shell_.updates, (std::vector<int>{update::kFolderAdded, update::kFolderChanged}));
}

TEST_P(FolderDialog, NameProblemsAreBalloonsOnTheName) {
  // This folder supplies the name clash for the last case and is the single row expected at the
  // end.
  AddFolder("Taken", -1, -1);
  struct Case {
    QString name;
    QString message;
  };
  // The messages are compared character by character, trailing spaces included.
  const Case cases[] = {
      {"  ", "Please enter Folder Name.      "},
      {"a&b", "Invalid Folder Name name, a Folder Name name cannot contain any of the following characters: < > &    "},
      {"Taken", "This Folder Name is already in use.\nPlease choose another.   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    OpenFolder(-1, -1);
    // A type is chosen so that the name is the one thing wrong.
    TypeBox()->setCurrentIndex(2);
    Name()->setText(c.name);
    boxes_.Clear();
    // Return in the name box does the work of OK.
    QTest::keyClick(Name(), Qt::Key_Return);
    EXPECT_TRUE(StillOpen());
    if (const auto* balloon = LastBalloon()) {
      EXPECT_EQ(balloon->objectName, "1000");
      EXPECT_EQ(balloon->title, "Folder Name");
      EXPECT_EQ(balloon->text, c.message);
    }
  }
  EXPECT_EQ(Scalar("select count(*) from Folders"), 1);
}

TEST_P(FolderDialog, TheCloseBoxAsksAndLoadFailuresClose) {
  const auto folder = AddFolder("Shared", -1, -1);
  OpenFolder(-1, folder);
  Retype(Name(), "Changed");
  boxes_.Answer({MessageAnswer::No});
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(Text("select FolderName from Folders where ID=?", {folder}), "Shared");

  boxes_.Clear();
  // Loading reads the folder's rights too, so a broken rights table is enough to make Load fail.
  BreakTable("Routing");
  // Built directly because OpenFolder expects Load to succeed.
  CNewPublicFolder broken(context_, -1, folder);
  EXPECT_FALSE(broken.Load());
  MendTable("Routing");
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cannotConnectMessage"});
}

TEST_P(FolderDialog, HelpTopics) {
  const auto ann = AddUser("ann");
  const auto mine = AddFolder("Mine", -1, ann);
  const auto shared = AddFolder("Shared", -1, -1);
  std::vector<QString> topics;
  // The pairs are new public, new personal, existing public and existing personal, in the order of
  // the topics expected below.
  for (auto [owner, folder] : {std::pair{-1, -1}, std::pair{ann, -1}, std::pair{-1, shared}, std::pair{ann, mine}}) {
    OpenFolder(owner, folder);
    topics.push_back(dialog_->HelpTopic());
    EXPECT_TRUE(HelpPageExists(topics.back())) << topics.back().toStdString();
  }
  EXPECT_EQ(topics, (std::vector<QString>{"administrator/Public%20Folders/adding_public_folder.html",
                                          "administrator/Users/personal_folder.html",
                                          "administrator/Public%20Folders/details_view.html",
                                          "administrator/access_rights_folder.html"}));
}

KORVEL_INSTANTIATE_ENGINES(FolderDialog);

// The rights plan on its own: what each shown row needs against what the folder holds.
TEST(FolderRights, TheFolderGetsExactlyTheOwnRightsItsRowsNeed) {
  // Makes a right stored on the folder itself: it has a routing id and OwnRow set. The key joins
  // holder and kind, so a user and a group with the same number stay apart.
  auto own = [](std::int32_t routing, std::int32_t holder, std::int32_t kind, std::int32_t level) {
    common::FolderAccessEntry entry;
    entry.RoutingID = routing;
    entry.ScrID = holder;
    entry.ScrType = kind;
    entry.AccessLevel = level;
    entry.OwnRow = 1;
    return std::pair{common::FolderAccessKey{holder, kind}, entry};
  };
  // Makes a right coming from the parent. It gets no routing id, as there is no row on this folder
  // to update or delete.
  auto given = [](std::int32_t holder, std::int32_t kind, std::int32_t level) {
    common::FolderAccessEntry entry;
    entry.ScrID = holder;
    entry.ScrType = kind;
    entry.AccessLevel = level;
    return std::pair{common::FolderAccessKey{holder, kind}, entry};
  };
  const common::FolderAccessMap loaded{own(100, 1, 0, 7), own(101, 2, 0, 1), own(102, 3, 1, 3), own(103, 4, 0, 1)};
  const common::FolderAccessMap inherited{given(2, 0, 1), given(3, 1, 1), given(5, 0, 3), given(6, 0, 1)};
  // The fields are holder, kind, level and whether the row is shown as taken from the parent.
  const std::vector<ShownRight> shown{
      {1, 0, 15, false},  // own, level changed: update
      {2, 0, 1, true},    // shown as taken with the parent's level: its own row goes
      {3, 1, 7, true},    // taken, other level: own row updated
      {5, 0, 3, true},    // taken as it is: nothing
      {6, 0, 15, true},   // taken, level changed, no own row: new
      {7, 1, 1, false},   // added: new
  };  // holder 4 is no longer listed: its own row goes
  // Updates and deletes name an existing row by routing id; new rights carry holder and kind
  // instead. The vectors are compared in order: writes follow the rows shown and deletes come
  // last. Group 3, for example, has level 1 from the parent and 3 of its own but is shown with 7,
  // so row 102 is updated to 7.
  const std::vector<RightWrite> expected{
      {RightWrite::Kind::Update, 100, 0, 0, 15}, {RightWrite::Kind::Update, 102, 0, 0, 7},
      {RightWrite::Kind::New, 0, 6, 0, 15},      {RightWrite::Kind::New, 0, 7, 1, 1},
      {RightWrite::Kind::Delete, 101, 0, 0, 0},  {RightWrite::Kind::Delete, 103, 0, 0, 0},
  };
  EXPECT_EQ(PlanRightWrites(shown, loaded, inherited), expected);
  // Without inheritance every listed row is an own right.
  const std::vector<RightWrite> alone{{RightWrite::Kind::New, 0, 5, 0, 3}};
  // The same row needed no write above because the parent gave level 3. Here nothing is inherited,
  // so the right has to be written although the row is marked as taken.
  EXPECT_EQ(PlanRightWrites({{5, 0, 3, true}}, {}, {}), alone);
}

}  // namespace
}  // namespace korvel::console::testing
