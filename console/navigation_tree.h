// SPDX-License-Identifier: Apache-2.0
#pragma once
// The navigation tree of the main window: the server, its users with their personal folders,
// the groups, the public folders and the settings. A click selects what the right-hand view
// shows (the page code) and what the Action buttons act on; a right-click opens the node's
// context menu; a double-click on a group or on Settings opens its dialog. The dialogs report
// their changes through UpdateTree (console_codes.h), which adds, renames, moves or removes
// nodes. The three indexes from record id to node always describe the nodes that exist.
//
// Thread rule: UI thread only. Every data call goes through ConsoleState::Db(); a failed read
// while filling leaves that part of the tree empty; a failed delete keeps its node and shows
// the data layer's error text.
#include <QTreeWidget>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "console/dialogs/console_context.h"

class QMenu;

namespace korvel::console {

// What the tree asks of the main window.
class NavigationHost {
 public:
  virtual ~NavigationHost() = default;
  // AdminPage = code, then a fresh right-hand view for it.
  virtual void ShowPage(int pageCode) = 0;
  // The Action buttons for a selection type 0 to 6 (action_category.h).
  virtual void SetActionCategory(int category) = 0;
  // A record was deleted while a list view of its kind may be open: update code 82 (user), 85
  // (group) or 88 (folder) with the deleted record's id.
  virtual void RecordDeleted(int updateCode, std::int32_t id) = 0;
};

// Item data of the fixed nodes, and the selection kinds.
namespace node_kind {
inline constexpr int kRoot = -5;
inline constexpr int kSettings = -4;
inline constexpr int kPublicFolders = -3;
inline constexpr int kGroups = -2;
inline constexpr int kUsers = -1;
inline constexpr int kPersonalFolder = -6;  // selection kind only
}  // namespace node_kind

// Context menu commands of the tree.
namespace tree_command {
inline constexpr int kNewUser = 32778;
inline constexpr int kNewGroup = 32779;
inline constexpr int kNewUserFolder = 32780;
inline constexpr int kDeleteUser = 32772;
inline constexpr int kUserProperties = 32774;
inline constexpr int kDeleteGroup = 32775;
inline constexpr int kGroupProperties = 32777;
inline constexpr int kDeleteFolder = 32781;
inline constexpr int kFolderProperties = 32782;
inline constexpr int kNewSubFolder = 402;
inline constexpr int kNewPublicFolder = 32783;
inline constexpr int kSettingsProperties = 32784;
}  // namespace tree_command

class NavigationTree : public QTreeWidget {
  Q_OBJECT

 public:
  NavigationTree(ConsoleContext& context, NavigationHost& host, QWidget* parent = nullptr);

  // Fills an empty tree from the database.
  void Build();
  // The tree update for an update code; codes the tree does not know do nothing.
  void UpdateTree(int code);
  // Rebuilds the tree and selects the last clicked selection again.
  void Reload();
  // Rebuilds the tree and selects the given user (nothing when the user has no node).
  void ReloadMissing(std::int32_t userId);

  // The last selection made by a click, a right-click or a double-click.
  struct AdminState {
    int kind = node_kind::kRoot;
    std::int32_t id = -1;
  };
  const AdminState& adminState() const { return adminState_; }

  // What a click, right-click or double-click on the node does (the mouse handlers call these).
  void ClickNode(QTreeWidgetItem* node);
  void RightClickNode(QTreeWidgetItem* node, const QPoint& globalPosition);
  void DoubleClickNode(QTreeWidgetItem* node);
  // Runs a context-menu command (tree_command) on the current selection.
  void RunCommand(int command);

  QTreeWidgetItem* rootNode() const { return root_; }
  QTreeWidgetItem* usersNode() const { return users_; }
  QTreeWidgetItem* groupsNode() const { return groups_; }
  QTreeWidgetItem* publicFoldersNode() const { return publicFolders_; }
  QTreeWidgetItem* settingsNode() const { return settings_; }
  QTreeWidgetItem* userNode(std::int32_t id) const;
  QTreeWidgetItem* groupNode(std::int32_t id) const;
  QTreeWidgetItem* folderNode(std::int32_t id) const;
  // The context menu shown last (null when none is shown).
  QMenu* contextMenu() const;

  // The item data of a node: a record id (1 or above) or a node_kind value.
  static std::int32_t NodeData(const QTreeWidgetItem* node);
  // The image index the node shows (console_icons.h, TreeImage).
  static int NodeImage(const QTreeWidgetItem* node);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class DrawingOff;
  enum class Action { Click, RightClick, DoubleClick };

  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image, std::int32_t data);
  void AddFolders(QTreeWidgetItem* parent, int mode, std::int32_t id);
  void AddChildFolders(QTreeWidgetItem* parent, std::int32_t folderId, std::set<std::int32_t>& visited);
  void Clear();
  void ClearSelection();
  void ResetLastShown();
  void Select(QTreeWidgetItem* node, bool expand = true);
  void ShowPageIfOther(int pageCode);
  // Steps common to click, right-click and double-click: false when nothing more happens.
  bool SelectByMouse(QTreeWidgetItem* node, Action action);
  void ShowContextMenu(QTreeWidgetItem* node, const QPoint& globalPosition);
  // Drops the index entries of the node's descendants (the nodes themselves stay).
  void ForgetDescendants(QTreeWidgetItem* node);
  // The ids of the folder nodes below node, each before the folders below it.
  static void CollectFolderIds(const QTreeWidgetItem* node, std::vector<std::int32_t>& ids);
  // Gives the folders of ids that still exist but lost their node a node again, where the
  // database now has them (another owner's folder below a deleted user's moves to the top of
  // its owner's folders).
  void RestoreSurvivors(const std::vector<std::int32_t>& ids);
  void RemoveNode(QTreeWidgetItem* node);

  struct RecordKind;
  static const RecordKind kUserKind;
  static const RecordKind kGroupKind;

  void SelectFixed(int code, int category, QTreeWidgetItem* node);
  // The user or group node becomes the selection and its page shows.
  void FocusRecord(const RecordKind& kind, QTreeWidgetItem* node, std::int32_t id);
  void RecordAdded(const RecordKind& kind);
  void RecordChanged(const RecordKind& kind);
  // Deletes the user or group in the database, then its node; a failure keeps the node.
  void DeleteRecord(const RecordKind& kind);
  void FolderAdded();
  void FolderChanged();
  void SelectFolder();
  void DeleteFolder();
  // Deletes the owner's folders below the folder, deepest first, then the folder; stops at the
  // first failure. True when the folder itself is gone.
  bool DeleteFolderSubtree(std::int32_t folderId);
  // Removes the node of a deleted folder; the folders below it that still exist (another
  // owner's, moved to his top level) get their nodes again where the database now has them.
  void RemoveFolderNode(QTreeWidgetItem* node);
  void SelectAfterFolderDelete(QTreeWidgetItem* node);
  void ReselectFolder(std::int32_t folderId);
  bool Confirm(const char* objectName, const QString& text);
  void ShowDataError(const QString& fallback);

  ConsoleContext& context_;
  ConsoleState& state_;
  NavigationHost& host_;
  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* users_ = nullptr;
  QTreeWidgetItem* groups_ = nullptr;
  QTreeWidgetItem* publicFolders_ = nullptr;
  QTreeWidgetItem* settings_ = nullptr;
  QTreeWidgetItem* selectedNode_ = nullptr;
  std::int32_t treeUserId_ = -1;
  std::int32_t treeGroupId_ = 0;
  std::int32_t treeFolderId_ = 0;
  std::int32_t lastShownUser_ = -1;
  std::int32_t lastShownGroup_ = -1;
  std::int32_t lastShownFolder_ = -1;
  std::map<std::int32_t, QTreeWidgetItem*> folderIndex_;
  std::map<std::int32_t, QTreeWidgetItem*> userIndex_;
  std::map<std::int32_t, QTreeWidgetItem*> groupIndex_;
  AdminState adminState_;
  QMenu* menu_ = nullptr;
};

}  // namespace korvel::console
