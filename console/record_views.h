// SPDX-License-Identifier: Apache-2.0
#pragma once
// The right-hand views for the page codes 51 to 53: the list of users, the list of groups and
// the tree of public folders. Each reads the database when it is made, offers New, Delete and
// Properties in its context menu, keeps the ConsoleState flag that says it exists, and removes
// a record's row once the navigation tree reports the record deleted (RecordDeleted): a failed
// delete leaves the row in place.
#include <QTreeWidget>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/console_context.h"

class QMenu;

namespace korvel::console {

// Context menu commands of the three views.
namespace view_command {
inline constexpr int kNew = 32785;
inline constexpr int kDelete = 32786;
inline constexpr int kProperties = 32787;
}  // namespace view_command

class RecordView : public QTreeWidget {
  Q_OBJECT

 public:
  ~RecordView() override;
  // Removes the row (or node) of a record the navigation tree deleted; update codes of other
  // kinds of record are ignored.
  virtual void RecordDeleted(int updateCode, std::int32_t id);
  // Clears the view's ConsoleState flag before the view goes (also done by the destructor).
  void Retire();

  // The id the context menu and the commands act on (-1 none).
  std::int32_t selectedId() const { return selectedId_; }
  // What a right-click on the row does; the mouse handler calls it.
  void RightClickRow(QTreeWidgetItem* row, const QPoint& globalPosition);
  void RunCommand(int command);
  // The context menu shown last (null when none is shown).
  QMenu* contextMenu() const;

  static std::int32_t RowId(const QTreeWidgetItem* row);

 protected:
  // openFlag: the ConsoleState flag that says such a view exists; deleteCode: the tree update
  // that deletes this view's kind of record.
  RecordView(ConsoleContext& context, bool ConsoleState::*openFlag, int deleteCode, QWidget* parent);
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The row the last selection names: the current row when it is selected, else the last
  // selected one.
  QTreeWidgetItem* LastSelectedRow() const;
  QTreeWidgetItem* AddErrorRow(QTreeWidgetItem* parent = nullptr);
  bool Confirm(const char* objectName, const QString& text);

  virtual void OnNew() = 0;
  virtual void OnDelete() = 0;
  virtual void OnProperties() = 0;
  virtual bool CanDelete(std::int32_t id) const { return id != 1 || !deleteGreysBuiltInUser_; }

  ConsoleContext& context_;
  bool ConsoleState::*openFlag_;
  int deleteCode_;
  bool retired_ = false;
  std::int32_t selectedId_ = -1;
  bool deleteGreysBuiltInUser_ = false;
  QMenu* menu_ = nullptr;
};

class UserListView final : public RecordView {
  Q_OBJECT
 public:
  UserListView(ConsoleContext& context, QWidget* parent = nullptr);

 private:
  void OnNew() override;
  void OnDelete() override;
  void OnProperties() override;
};

class GroupListView final : public RecordView {
  Q_OBJECT
 public:
  GroupListView(ConsoleContext& context, QWidget* parent = nullptr);

 private:
  void OnNew() override;
  void OnDelete() override;
  void OnProperties() override;
};

class FolderTreeView final : public RecordView {
  Q_OBJECT
 public:
  FolderTreeView(ConsoleContext& context, QWidget* parent = nullptr);
  void RecordDeleted(int updateCode, std::int32_t id) override;
  QTreeWidgetItem* folderNode(std::int32_t id) const;

 private:
  void OnNew() override;
  void OnDelete() override;
  void OnProperties() override;
  // Adds the top-level folders that have no node yet, each with its sub-folders.
  void AddRoots(const std::vector<common::FolderRow>& roots);
  void AddChildren(QTreeWidgetItem* parent, std::int32_t folderId, std::set<std::int32_t>& visited);
  void Forget(QTreeWidgetItem* node);
  std::map<std::int32_t, QTreeWidgetItem*> index_;
};

}  // namespace korvel::console
