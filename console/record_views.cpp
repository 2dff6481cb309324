// SPDX-License-Identifier: Apache-2.0
#include "console/record_views.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <vector>

#include "console/console_icons.h"
#include "console/console_messages.h"
#include "console/dialogs/console_texts.h"

namespace korvel::console {

using common::kDbFailure;
using common::kDbSuccess;

namespace {

// The record id of a row is kept in column 0 under this role and read back by RowId; a row that
// stands for no record carries -1.
constexpr int kIdRole = Qt::UserRole;

QString Text(const std::string& text) { return QString::fromStdString(text); }

void SetUpList(QTreeWidget& view, const QStringList& columns, const std::vector<int>& widths) {
  view.setRootIsDecorated(false);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setColumnCount(static_cast<int>(columns.size()));
  view.setHeaderLabels(columns);
  for (std::size_t i = 0; i < widths.size(); ++i) view.setColumnWidth(static_cast<int>(i), widths[i]);
}

}  // namespace

// ---- RecordView -----------------------------------------------------------------------------

RecordView::RecordView(ConsoleContext& context, bool ConsoleState::*openFlag, int deleteCode, QWidget* parent)
    : QTreeWidget(parent), context_(context), openFlag_(openFlag), deleteCode_(deleteCode) {
  // The flag is a pointer to a ConsoleState member, so this one base class can mark whichever view
  // is open; it is raised here and lowered by Retire.
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  context_.state.*openFlag_ = true;
}

RecordView::~RecordView() { Retire(); }

// Lowers the open flag once. Without the retired_ test, an early Retire followed by the destructor
// would lower it twice, and the second time could wipe out the flag of a new view of the same kind
// built in between.
void RecordView::Retire() {
  if (!retired_) context_.state.*openFlag_ = false;
  retired_ = true;
}

// Reacts only to the view's own delete code, since ids of different record kinds can be equal.
// selectedId_ is reset even when no row matched, so that a later menu command can't act on the
// deleted record.
void RecordView::RecordDeleted(int updateCode, std::int32_t id) {
  if (updateCode != deleteCode_) return;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (RowId(topLevelItem(i)) == id) {
      delete takeTopLevelItem(i);
      break;
    }
  }
  if (selectedId_ == id) selectedId_ = -1;
}

// A missing row and the error row both give -1, so callers need just one test, id >= 0.
std::int32_t RecordView::RowId(const QTreeWidgetItem* row) { return row == nullptr ? -1 : row->data(0, kIdRole).toInt(); }

// A closed menu stays in menu_ until the next right click replaces it, hence the visibility test.
QMenu* RecordView::contextMenu() const { return menu_ != nullptr && menu_->isVisible() ? menu_ : nullptr; }

// The current row can be unselected, for instance after a Ctrl+click that toggles it off. In that
// case the last entry of the selection is used, and null is returned when nothing is selected.
QTreeWidgetItem* RecordView::LastSelectedRow() const {
  QTreeWidgetItem* current = currentItem();
  if (current != nullptr && current->isSelected()) return current;
  const QList<QTreeWidgetItem*> rows = selectedItems();
  return rows.isEmpty() ? nullptr : rows.back();
}

QTreeWidgetItem* RecordView::AddErrorRow(QTreeWidgetItem* parent) {
  auto* row = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
  row->setText(0, QString::fromLatin1(kCannotConnectText));
  row->setIcon(0, TreeIcon(TreeImage::Error));
  row->setData(0, kIdRole, -1);
  return row;
}

bool RecordView::Confirm(const char* objectName, const QString& text) {
  return AskYesNo(context_.messages, window(), objectName, text);
}

void RecordView::RightClickRow(QTreeWidgetItem* row, const QPoint& globalPosition) {
  if (row == nullptr) return;
  // A click inside an existing selection leaves it as it is; a click outside replaces it with the
  // clicked row.
  if (!row->isSelected()) {
    clearSelection();
    setCurrentItem(row);
    row->setSelected(true);
  }
  QTreeWidgetItem* last = LastSelectedRow();
  const std::int32_t id = RowId(last);
  if (last == nullptr || id < 0) return;  // the error row has no menu
  selectedId_ = id;
  // deleteLater puts off the destruction until control is back in the event loop, so the old menu
  // may still be delivering a signal at this point.
  if (menu_ != nullptr) {
    menu_->close();
    menu_->deleteLater();
  }
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("viewContextMenu"));
  struct Item {
    int command;
    const char* text;
  };
  // A null text marks the separator; its command value is not used.
  static constexpr Item kItems[] = {
      {view_command::kNew, "&New..."}, {view_command::kDelete, "&Delete"}, {0, nullptr}, {view_command::kProperties, "&Properties..."}};
  for (const Item& item : kItems) {
    if (item.text == nullptr) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(item.text));
    action->setObjectName(QStringLiteral("command%1").arg(item.command));
    if (item.command == view_command::kDelete) action->setEnabled(CanDelete(id));
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  // popup returns at once. The chosen command runs later and reads selectedId_ at that moment, so
  // if the record is deleted while the menu is open, RecordDeleted sets the id to -1 and Delete
  // and Properties do nothing.
  menu_->popup(globalPosition);
}

// itemAt expects viewport coordinates, so the global position is mapped first. A click on empty
// space gives a null row, which RightClickRow ignores.
void RecordView::contextMenuEvent(QContextMenuEvent* event) {
  RightClickRow(itemAt(viewport()->mapFromGlobal(event->globalPos())), event->globalPos());
  event->accept();
}

// New needs no selection. Delete asks CanDelete again, so the rule also holds when the command
// doesn't come through a greyed menu entry.
void RecordView::RunCommand(int command) {
  switch (command) {
    case view_command::kNew: OnNew(); break;
    case view_command::kDelete:
      if (selectedId_ >= 0 && CanDelete(selectedId_)) OnDelete();
      break;
    case view_command::kProperties:
      if (selectedId_ >= 0) OnProperties();
      break;
    default: break;
  }
}

// ---- UserListView ---------------------------------------------------------------------------

UserListView::UserListView(ConsoleContext& context, QWidget* parent)
    : RecordView(context, &ConsoleState::UserListOpen, update::kUserDeleted, parent) {
  setObjectName(QStringLiteral("userListView"));
  deleteGreysBuiltInUser_ = true;
  std::vector<common::UserRecord> users;
  // The read comes before the columns are set up because its result picks the layout: one "Info"
  // column for the error row, or the two data columns.
  const int result = context_.state.Db().GetUsers(users);
  if (result == kDbFailure) {
    SetUpList(*this, {QStringLiteral("Info")}, {500});
    AddErrorRow();
  } else {
    SetUpList(*this, {QStringLiteral("Name"), QStringLiteral("Last Action")}, {300, 300});
    for (const common::UserRecord& user : users) {
      auto* row = new QTreeWidgetItem(this, {Text(user.UserName), Text(user.LastLogon)});
      row->setIcon(0, TreeIcon(TreeImage::User));
      row->setData(0, kIdRole, user.ID);
    }
  }
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    const std::int32_t id = RowId(LastSelectedRow());
    // The guard matters because EditUser(-1, -1) is the call OnNew makes: without it, a double
    // click on the error row would act as New.
    if (id >= 0) context_.launcher.EditUser(id, -1);
  });
}

void UserListView::OnNew() { context_.launcher.EditUser(-1, -1); }

// Removes no row itself. UpdateTree receives only the code, so the id must be in state before the
// call; the row goes when RecordDeleted is called with the same code.
void UserListView::OnDelete() {
  if (!Confirm("deleteUserQuestion",
               QStringLiteral("The user and all of its contents will be deleted,   \nWould you like to continue?"))) {
    return;
  }
  context_.state.SelectedUserId = selectedId_;
  context_.shell.UpdateTree(update::kUserDeleted);
}

void UserListView::OnProperties() { context_.launcher.EditUser(selectedId_, -1); }

// ---- GroupListView --------------------------------------------------------------------------

GroupListView::GroupListView(ConsoleContext& context, QWidget* parent)
    : RecordView(context, &ConsoleState::GroupListOpen, update::kGroupDeleted, parent) {
  setObjectName(QStringLiteral("groupListView"));
  common::IdNameMap groups;
  const int result = context_.state.Db().GetGroups(groups);
  if (result == kDbFailure) {
    SetUpList(*this, {QStringLiteral("Info")}, {500});
    AddErrorRow();
  } else {
    SetUpList(*this, {QStringLiteral("Name")}, {400});
    for (const auto& [id, name] : groups) {
      auto* row = new QTreeWidgetItem(this, {Text(name)});
      row->setIcon(0, TreeIcon(TreeImage::Group));
      row->setData(0, kIdRole, id);
    }
  }
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    const std::int32_t id = RowId(LastSelectedRow());
    // As with users, -1 would be the New call, so the error row is kept out.
    if (id >= 0) context_.launcher.EditGroup(id);
  });
}

void GroupListView::OnNew() { context_.launcher.EditGroup(-1); }

void GroupListView::OnDelete() {
  if (!Confirm("deleteGroupQuestion", QStringLiteral("Would you like to delete the selected group?    "))) return;
  context_.state.SelectedGroupId = selectedId_;
  context_.shell.UpdateTree(update::kGroupDeleted);
}

void GroupListView::OnProperties() { context_.launcher.EditGroup(selectedId_); }

// ---- FolderTreeView -------------------------------------------------------------------------

FolderTreeView::FolderTreeView(ConsoleContext& context, QWidget* parent)
    : RecordView(context, &ConsoleState::FolderTreeOpen, update::kFolderDeleted, parent) {
  setObjectName(QStringLiteral("folderTreeView"));
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  context_.state.OwnerContext = -1;
  std::vector<common::FolderRow> roots;
  // Query 4 with id 0 yields the folders the tree starts from; AddChildren uses query 1 with a
  // folder's id for its sub-folders.
  if (context_.state.Db().GetFolderFromID(4, 0, roots) == kDbFailure) {
    AddErrorRow();
    return;
  }
  AddRoots(roots);
}

// Can be called again on a filled tree. Folders already in index_ count as visited, so with 1 and
// 2 shown and roots 1 and 5, only 5 and its sub-folders are added.
void FolderTreeView::AddRoots(const std::vector<common::FolderRow>& roots) {
  std::set<std::int32_t> visited;
  for (const auto& [id, node] : index_) visited.insert(id);
  for (const common::FolderRow& root : roots) {
    if (!visited.insert(root.ID).second) continue;
    auto* node = new QTreeWidgetItem(this, {Text(root.FolderName)});
    node->setIcon(0, TreeIcon(FolderImage(root.FolderType)));
    node->setData(0, kIdRole, root.ID);
    index_[root.ID] = node;
    AddChildren(node, root.ID, visited);
  }
}

// Goes depth first, with one query per folder. The shared visited set places a folder only under
// the first parent that reaches it and ends the recursion on a loop: if 1 holds 2 and 2 holds 1,
// the second 1 is skipped. When the read does not succeed, the node stays without children.
void FolderTreeView::AddChildren(QTreeWidgetItem* parent, std::int32_t folderId, std::set<std::int32_t>& visited) {
  std::vector<common::FolderRow> children;
  if (context_.state.Db().GetFolderFromID(1, folderId, children) != kDbSuccess) return;
  for (const common::FolderRow& child : children) {
    if (!visited.insert(child.ID).second) continue;
    auto* node = new QTreeWidgetItem(parent, {Text(child.FolderName)});
    node->setIcon(0, TreeIcon(FolderImage(child.FolderType)));
    node->setData(0, kIdRole, child.ID);
    index_[child.ID] = node;
    AddChildren(node, child.ID, visited);
  }
}

QTreeWidgetItem* FolderTreeView::folderNode(std::int32_t id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : found->second;
}

// Drops the node and its whole subtree from index_. It must run before the node is deleted,
// because deleting a tree item also deletes its children and index_ would keep dangling pointers.
void FolderTreeView::Forget(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) Forget(node->child(i));
  index_.erase(RowId(node));
}

// Replaces the base version, which looks at top-level rows only; here the node is found through
// index_ at any depth.
void FolderTreeView::RecordDeleted(int updateCode, std::int32_t id) {
  if (updateCode != deleteCode_) return;
  QTreeWidgetItem* node = folderNode(id);
  if (node == nullptr) return;
  QTreeWidgetItem* parent = node->parent();
  const int index = parent != nullptr ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
  // The neighbour is worked out while the node still has its place: at index 2 it is the sibling
  // at 1, at index 0 the parent, and for the first top-level node null.
  QTreeWidgetItem* next = index > 0 ? (parent != nullptr ? parent->child(index - 1) : topLevelItem(index - 1)) : parent;
  Forget(node);
  delete node;
  if (next != nullptr) setCurrentItem(next);
  // With no neighbour, RowId(null) makes this -1.
  if (selectedId_ == id) selectedId_ = RowId(next);
  // A public folder that was below the deleted one (below another owner's folder in it) is now
  // at the top of the public folders.
  std::vector<common::FolderRow> roots;
  if (context_.state.Db().GetFolderFromID(4, 0, roots) == kDbSuccess) AddRoots(roots);
}

// The mode is set before the launcher call, so it is in state by the time the dialog is asked for.
void FolderTreeView::OnNew() {
  context_.state.FolderDialogMode = 0;
  context_.launcher.EditFolder(-1, -1);
}

void FolderTreeView::OnDelete() {
  if (!Confirm("deleteFolderQuestion",
               QStringLiteral("The entire folder and all of its contents will be deleted,    \nWould you like to continue?"))) {
    return;
  }
  context_.state.SelectedFolderId = selectedId_;
  context_.shell.UpdateTree(update::kFolderDeleted);
}

// The folder id goes in the second argument, where OnNew passes -1; EditUser takes its id in the
// first.
void FolderTreeView::OnProperties() { context_.launcher.EditFolder(-1, selectedId_); }

}  // namespace korvel::console
