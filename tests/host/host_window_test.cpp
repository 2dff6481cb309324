// SPDX-License-Identifier: Apache-2.0
// The host's window on its store, without add-ins: the folder tree and the item list, import
// by menu and by dropping files, export, open and delete of items, new, rename and delete of
// folders, a list of 10,000 items read a page at a time, and changes made through another
// handle showing up.
#include "host/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>

#include "host/folder_tree.h"
#include "host/item_list_model.h"
#include "host/items/item_files.h"
#include "platform/store/store.h"
#include "tests/host/host_fixture.h"

namespace korvel::host {
namespace {

namespace store = platform::store;
using korvel::testing::ReadWholeFile;
using korvel::testing::WriteWholeFile;
using testing::HostHarness;
using testing::WaitFor;

// Plays a whole drag by hand: enter, move and drop go to the target in the order a real drag sends
// them. sendEvent delivers at once, so the effects of the drop are there when this returns, and
// the mime data on the stack outlives all three events. The point is in the target's own
// coordinates; callers pass a view's viewport, because that is where Qt's scrolling views receive
// drops.
void Drop(QWidget* target, const QPoint& at, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  // QDropEvent takes its position as a QPointF, while the enter and move events take the QPoint as
  // it is.
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Leaves this row as the whole selection: ClearAndSelect drops what was selected before, and Rows
// widens the index in column 0 to the full row. Rows count from 0 in the order the list has at the
// moment of the call, so select again after a change of folder.
void SelectRow(HostWindow& window, int row) {
  window.itemList()->selectionModel()->select(window.itemModel()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TEST(HostWindow, TheMenusAreTheHostsCommandBars) {
  HostHarness harness;
  harness.Start();
  QMenuBar* bar = harness.window().menuBar();
  QStringList menus;
  for (QAction* action : bar->actions()) menus << action->text();
  // The & is part of the action's text and marks the access key: Folder answers to o, since f is
  // already the key of File.
  EXPECT_EQ(menus, (QStringList{"&File", "F&older", "&Tools"}));
  auto* tools = harness.window().findChild<QMenu*>("Menu:Tools");
  ASSERT_NE(tools, nullptr);
  // An assertion rather than an expectation, since the first entry is taken by index just below.
  ASSERT_EQ(tools->actions().size(), 1);
  // A click on a menu entry runs the host's command.
  tools->actions()[0]->trigger();
  EXPECT_EQ(harness.dialogs.asked, std::vector<std::string>{"ShowAddins"});
  EXPECT_TRUE(harness.Boxes().empty());
}

// Imports by both routes and tells the target folders apart by their counts. Calendar stays
// selected throughout, so a drop on the tree that went to the selected folder instead would show
// up as a third item there.
TEST(HostWindow, FilesImportByMenuAndByDropsIntoTheRightFolder) {
  HostHarness harness;
  HostShell& shell = harness.Start();
  WriteWholeFile(harness.user.home() + "/meeting.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n"
                 "SUMMARY:Review\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  WriteWholeFile(harness.user.home() + "/notes.txt", "notes");
  WriteWholeFile(harness.user.home() + "/broken.vcf", "no card");
  ASSERT_TRUE(harness.Select("/Calendar"));
  // A readable and an unreadable file in one choice: the first must arrive although the second
  // fails, and the failure gives a single box that names the file.
  harness.dialogs.importFiles = {QString::fromStdString(harness.user.home() + "/meeting.ics"),
                                 QString::fromStdString(harness.user.home() + "/broken.vcf")};
  harness.window().ImportChosenFiles();
  EXPECT_EQ(harness.ListedSubjects(), std::vector<std::string>{"Review"});
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"ImportFailed"});
  EXPECT_NE(harness.messages.shown()[0].text.indexOf("broken.vcf"), -1);

  // Dropped on the list: the selected folder; on a folder of the tree: that folder.
  Drop(harness.window().itemList()->viewport(), {20, 20}, {QString::fromStdString(harness.user.home() + "/notes.txt")});
  // A text file has no subject of its own, so the item is listed under its file name.
  EXPECT_EQ(harness.ListedSubjects(), (std::vector<std::string>{"notes.txt", "Review"}));
  FolderTree* tree = harness.window().folderTree();
  QTreeWidgetItem* notes = tree->Find(harness.Folder("/Notes")->EntryID());
  ASSERT_NE(notes, nullptr);
  // The drop point comes from the item's rectangle in the viewport. An item scrolled out of sight
  // would give a point outside it, and the drop would miss the folder.
  tree->scrollToItem(notes);
  Drop(tree->viewport(), tree->visualItemRect(notes).center(), {QString::fromStdString(harness.user.home() + "/notes.txt")});
  EXPECT_EQ(harness.Folder("/Notes")->Items().Count(), 1u);
  // Still two, Review and the first notes.txt: the second drop went to Notes alone.
  EXPECT_EQ(harness.Folder("/Calendar")->Items().Count(), 2u);
  (void)shell;
}

// Follows one item through export, opening and both stages of deletion. The menu commands work on
// the selected row, and the answers of dialogs and message boxes have to be set before the command
// runs, because the command asks for them while it is running.
TEST(HostWindow, ItemsExportOpenAndGoToDeletedItems) {
  HostHarness harness;
  harness.Start();
  std::string error;
  auto calendar = harness.Folder("/Calendar");
  // Puts the item straight into the store, with neither a file nor a dialog, so the rest of the
  // test depends on nothing but the item.
  ASSERT_TRUE(items::ImportBytes(*calendar, "plan.txt", "the plan", error)) << error;
  ASSERT_TRUE(harness.Select("/Calendar"));
  ASSERT_EQ(harness.ListedSubjects(), std::vector<std::string>{"plan.txt"});
  SelectRow(harness.window(), 0);

  harness.dialogs.exportPath = QString::fromStdString(harness.user.home() + "/out.txt");
  harness.window().ExportSelectedItem();
  EXPECT_EQ(harness.dialogs.suggestedName, "plan.txt");
  EXPECT_EQ(ReadWholeFile(harness.user.home() + "/out.txt"), "the plan");

  harness.window().OpenSelectedItem();
  ASSERT_EQ(harness.dialogs.opened.size(), 1u);
  // Opening writes the item's content to a file and hands over its path. The folder is the host's
  // choice, so only the end of the path and the content are checked.
  EXPECT_TRUE(harness.dialogs.opened[0].endsWith("/plan.txt"));
  EXPECT_EQ(ReadWholeFile(harness.dialogs.opened[0].toStdString()), "the plan");
  harness.dialogs.openWorks = false;
  harness.window().OpenSelectedItem();
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"OpenFailed"});

  // Outside Deleted Items a delete is a move and asks nothing: the full record of boxes at the end
  // has no entry for it.
  harness.window().DeleteSelectedItems();
  EXPECT_TRUE(harness.ListedSubjects().empty());
  ASSERT_TRUE(harness.Select("/Deleted Items"));
  ASSERT_EQ(harness.ListedSubjects(), std::vector<std::string>{"plan.txt"});
  // From Deleted Items an item goes for good, after a question.
  SelectRow(harness.window(), 0);
  harness.messages.Answer({common::ui::MessageAnswer::No});
  // After a No the item stays, and its row stays selected, so the next delete needs no new
  // SelectRow.
  harness.window().DeleteSelectedItems();
  EXPECT_EQ(harness.ListedSubjects(), std::vector<std::string>{"plan.txt"});
  harness.messages.Answer({common::ui::MessageAnswer::Yes});
  harness.window().DeleteSelectedItems();
  EXPECT_TRUE(harness.ListedSubjects().empty());
  // The whole record in order: the failed opening, then one question for each of the two deletes
  // in Deleted Items.
  EXPECT_EQ(harness.Boxes(), (std::vector<std::string>{"OpenFailed", "DeleteForGood", "DeleteForGood"}));
}

// Takes one folder from creation through a rename to its final deletion, then checks that default
// folders resist both commands. Each command works on the folder selected in the tree, so a Select
// by the current path comes before it.
TEST(HostWindow, FoldersAreMadeRenamedAndDeletedToDeletedItems) {
  HostHarness harness;
  harness.Start();
  ASSERT_TRUE(harness.Select("/Calendar"));
  harness.dialogs.newFolder = NewFolderChoice{"Projects", "IPF.Task"};
  harness.window().NewFolder();
  auto projects = harness.Folder("/Calendar/Projects");
  ASSERT_TRUE(projects);
  EXPECT_EQ(projects->ContainerClass(), "IPF.Task");
  // The new folder becomes the selected one.
  EXPECT_EQ(harness.window().folderTree()->CurrentEntryId(), projects->EntryID());
  // The same name again is refused, and said so.
  ASSERT_TRUE(harness.Select("/Calendar"));
  // The dialog still answers Projects. Had the test not gone back to Calendar, the new folder
  // would have gone below the first Projects, where the name is free, and nothing would have been
  // refused.
  harness.window().NewFolder();
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"StoreError"});

  ASSERT_TRUE(harness.Select("/Calendar/Projects"));
  harness.dialogs.folderName = QString("Plans");
  harness.window().RenameFolder();
  // The dialog was offered the old name to start from.
  EXPECT_EQ(harness.dialogs.currentName, "Projects");
  ASSERT_TRUE(harness.Folder("/Calendar/Plans"));

  ASSERT_TRUE(harness.Select("/Calendar/Plans"));
  harness.messages.Answer({common::ui::MessageAnswer::Yes});
  harness.window().DeleteFolder();
  EXPECT_FALSE(harness.Folder("/Calendar/Plans"));
  EXPECT_TRUE(harness.Folder("/Deleted Items/Plans"));
  // The store and the tree are checked separately: the move must also reach the window.
  EXPECT_TRUE(harness.window().folderTree()->Find(harness.Folder("/Deleted Items/Plans")->EntryID()));

  // Below Deleted Items a folder goes for good, and the question says so.
  ASSERT_TRUE(harness.Select("/Deleted Items/Plans"));
  harness.messages.Answer({common::ui::MessageAnswer::No});
  harness.window().DeleteFolder();
  EXPECT_TRUE(harness.Folder("/Deleted Items/Plans"));
  harness.messages.Answer({common::ui::MessageAnswer::Yes});
  harness.window().DeleteFolder();
  EXPECT_FALSE(harness.Folder("/Deleted Items/Plans"));
  EXPECT_EQ(harness.Boxes(), (std::vector<std::string>{"StoreError", "DeleteFolder", "DeleteFolderForGood",
                                                         "DeleteFolderForGood"}));
  EXPECT_NE(harness.messages.shown().back().text.indexOf("deleted for good"), -1);

  // A default folder keeps its name and place: refused before anything is asked.
  for (const char* path : {"/Calendar", "/Deleted Items"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(harness.Select(path));
    // The record is emptied for each path, so the boxes compared below belong to this round alone.
    harness.messages.Clear();
    harness.dialogs.asked.clear();
    // An answer is ready on purpose: if the rename did get as far as the dialog, a folder Renamed
    // would appear at the root and the checks below would fail.
    harness.dialogs.folderName = QString("Renamed");
    harness.window().RenameFolder();
    harness.window().DeleteFolder();
    EXPECT_TRUE(harness.Folder(path));
    EXPECT_FALSE(harness.Folder("/Renamed"));
    EXPECT_TRUE(harness.dialogs.asked.empty());
    // One refusal for the rename and one for the delete.
    EXPECT_EQ(harness.Boxes(), (std::vector<std::string>{"DefaultFolder", "DefaultFolder"}));
  }
}

// Checks that the list stays lazy on a big folder: the row count is known at once, while the rows
// themselves are read in pages as the view or a caller asks for them.
TEST(HostWindow, TenThousandItemsScrollAPageAtATime) {
  HostHarness harness;
  harness.Start();
  {
    auto notes = harness.Folder("/Notes");
    // All 10,000 notes go in under one batch with a single commit. The block ends the batch before
    // the window turns to the folder.
    store::StoreBatch batch(harness.shell().store());
    for (int i = 0; i < 10000; ++i) {
      store::Item item = notes->Items().Add(store::kNoteItem);
      item.SetSubject("Note " + std::to_string(i));
      item.Save();
    }
    batch.Commit();
  }
  ASSERT_TRUE(harness.Select("/Notes"));
  ItemListModel* model = harness.window().itemModel();
  ASSERT_EQ(model->rowCount(), 10000);
  // A fixed size limits how many rows are visible, and with them how many pages the view asks for.
  harness.window().resize(900, 600);
  QTableView* list = harness.window().itemList();
  list->scrollToBottom();
  QCoreApplication::processEvents();
  // Newest first: the last row is the first note made.
  EXPECT_EQ(model->data(model->index(9999, ItemListModel::kSubject), Qt::DisplayRole).toString(), "Note 0");
  EXPECT_EQ(model->data(model->index(9999, ItemListModel::kType), Qt::DisplayRole).toString(), "Note");
  // Counted before the sort below: the first view, the jump to the end and the two reads above
  // must together manage with six pages.
  EXPECT_LE(model->pagesRead(), 6);
  // Sorted by subject.
  list->sortByColumn(ItemListModel::kSubject, Qt::AscendingOrder);
  EXPECT_EQ(model->data(model->index(0, ItemListModel::kSubject), Qt::DisplayRole).toString(), "Note 0");
  EXPECT_EQ(model->data(model->index(1, ItemListModel::kSubject), Qt::DisplayRole).toString(), "Note 1");
  // Subjects sort as text, not by number: Note 10 comes directly after Note 1 and before Note 2.
  EXPECT_EQ(model->data(model->index(2, ItemListModel::kSubject), Qt::DisplayRole).toString(), "Note 10");
}

TEST(HostWindow, WhatAnotherHandleWritesShowsUp) {
  HostHarness harness;
  harness.Start();
  ASSERT_TRUE(harness.Select("/Tasks"));
  EXPECT_TRUE(harness.ListedSubjects().empty());
  // As a run's thread does: its own handle.
  store::Store other = harness.shell().store().OpenHandle();
  store::Folder tasks = other.GetDefaultFolder(store::kFolderTasks);
  store::Item item = tasks.Items().Add(store::kTaskItem);
  item.SetSubject("From elsewhere");
  item.Save();
  tasks.Folders().Add("Sub", "IPF.Task");
  // The window learns of the change only while events are processed, which WaitFor does between
  // its looks at the list. The item and the folder are both written before the wait begins.
  ASSERT_TRUE(WaitFor([&] { return harness.ListedSubjects() == std::vector<std::string>{"From elsewhere"}; }));
  EXPECT_TRUE(harness.window().folderTree()->Find(tasks.Folders().Item("Sub").EntryID()));
  // Showing the new subfolder must not move the user's selection away from Tasks.
  EXPECT_EQ(harness.window().folderTree()->CurrentEntryId(), tasks.EntryID());
}

// Drives a failing start-up through the shell with an add-in object that lives on the test's
// stack. The object only counts its references and never deletes itself, so the counts can still
// be read after the host has let go.
TEST(HostWindow, AnAddinThatDoesNotStartIsReportedAndTheHostGoesOn) {
  HostHarness harness;
  harness.Start();
  // An add-in whose start-up fails, as a module's would.
  testing::RecordingAddin failing;
  failing.connectResult = platform::host::kErrFail;
  platform::host::AddinManifest manifest;
  manifest.progId = "Failing.Addin";
  manifest.friendlyName = "Failing add-in";
  const AddinStatus& status = harness.shell().LoadAddinObject(manifest, failing.NewReference());
  EXPECT_EQ(status.state, AddinStatus::State::kFailed);
  // 0x80004005 is the HRESULT E_FAIL, the code the add-in answered; the message must carry it.
  EXPECT_NE(status.message.find("0x80004005"), std::string::npos) << status.message;
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"AddinLoadFailed"});
  EXPECT_NE(harness.messages.shown()[0].text.indexOf("Failing add-in"), -1);
  // The object starts with one reference, the test's own, so 1 means that the host gave back the
  // one it was handed.
  EXPECT_EQ(failing.references, 1u);  // released again
  harness.Stop();
  EXPECT_EQ(failing.connections, 1);
  EXPECT_EQ(failing.disconnections, 0);  // it never connected
  // The host still works: a new start on the same store.
  harness.Start();
  EXPECT_TRUE(harness.Select("/Calendar"));
}

}  // namespace
}  // namespace korvel::host
