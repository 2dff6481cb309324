// SPDX-License-Identifier: Apache-2.0
#include "console/navigation_tree.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <array>
#include <vector>

#include "console/action_category.h"
#include "console/console_icons.h"
#include "console/console_messages.h"

namespace korvel::console {

using common::kDbFailure;
using common::kDbNoRows;
using common::kDbSuccess;

namespace {

// Holds what a node stands for: a negative node_kind value for a fixed node, or the positive
// database id for a user, group or folder. The sign tells the two apart throughout this class.
constexpr int kDataRole = Qt::UserRole;
// The TreeImage number is kept beside the icon, because a QIcon cannot be turned back into the
// number it was made from; whoever changes the icon must change this value too.
constexpr int kImageRole = Qt::UserRole + 1;

QString Text(const std::string& text) { return QString::fromStdString(text); }

int FolderImageIndex(int folderType) { return static_cast<int>(FolderImage(folderType)); }

// The kinds of context menus and their items.
struct MenuItem {
  int command;
  const char* text;  // nullptr: a separator
};

struct NodeMenu {
  int nodeKind;  // a fixed node's item itemData, or 1 user, 2 group, 3 folder
  std::array<MenuItem, 4> items;
};

// Record nodes carry their own ids, so ShowContextMenu maps them to these three positive kinds by
// looking at the parent. Fixed nodes use their negative item data directly, and the two ranges
// cannot collide.
constexpr int kUserNodeMenu = 1;
constexpr int kGroupNodeMenu = 2;
constexpr int kFolderNodeMenu = 3;

constexpr std::array<NodeMenu, 7> kNodeMenus{{
    {node_kind::kSettings, {{{tree_command::kSettingsProperties, "&Properties..."}}}},
    {node_kind::kPublicFolders, {{{tree_command::kNewPublicFolder, "&New Public Folder..."}}}},
    {node_kind::kGroups, {{{tree_command::kNewGroup, "&New Group"}}}},
    {node_kind::kUsers, {{{tree_command::kNewUser, "&New User"}}}},
    {kUserNodeMenu,
     {{{tree_command::kNewUserFolder, "&New Folder"},
       {tree_command::kDeleteUser, "&Delete"},
       {0, nullptr},
       {tree_command::kUserProperties, "&Properties..."}}}},
    {kGroupNodeMenu,
     {{{tree_command::kDeleteGroup, "&Delete"}, {0, nullptr}, {tree_command::kGroupProperties, "&Properties..."}}}},
    {kFolderNodeMenu,
     {{{tree_command::kNewSubFolder, "&New Folder"},
       {tree_command::kDeleteFolder, "&Delete"},
       {0, nullptr},
       {tree_command::kFolderProperties, "&Properties..."}}}},
}};

// The built-in administrator account, which the console never deletes.
constexpr std::int32_t kBuiltInUserId = 1;

}  // namespace

// Switches the tree's drawing off for a scope, and on again on every way out.
class NavigationTree::DrawingOff {
 public:
  // Remembers the earlier setting instead of assuming that drawing was on. UpdateTree and
  // DeleteRecord both open such a scope; the inner one puts back "off" and only the outer one
  // turns drawing on again.
  explicit DrawingOff(QWidget& widget) : widget_(widget), was_(widget.updatesEnabled()) {
    widget_.setUpdatesEnabled(false);
  }
  ~DrawingOff() { widget_.setUpdatesEnabled(was_); }
  // A copy would restore drawing when it went out of scope, while the original was still meant to
  // hold it off.
  DrawingOff(const DrawingOff&) = delete;
  DrawingOff& operator=(const DrawingOff&) = delete;

 private:
  QWidget& widget_;
  bool was_;
};

// Leaves the tree empty; Build or Clear fills it later. The context, its state and the host are
// kept as references, so they must outlive the tree.
NavigationTree::NavigationTree(ConsoleContext& context, NavigationHost& host, QWidget* parent)
    : QTreeWidget(parent), context_(context), state_(context.state), host_(host) {
  setObjectName(QStringLiteral("navigationTree"));
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // These signals come from the mouse alone. Setting the current item in code does not raise them,
  // so Select can move the selection without running SelectByMouse again; keyboard moves are
  // handled in keyPressEvent.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { ClickNode(item); });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { DoubleClickNode(item); });
}

// Null gives 0, which is neither a fixed node nor a valid record id. Callers can therefore pass
// node->parent() without checking whether the node is at the top level.
std::int32_t NavigationTree::NodeData(const QTreeWidgetItem* node) {
  return node == nullptr ? 0 : node->data(0, kDataRole).toInt();
}

int NavigationTree::NodeImage(const QTreeWidgetItem* node) {
  return node == nullptr ? -1 : node->data(0, kImageRole).toInt();
}

// The index maps are the way from a database id to its node. Users, groups and folders have a map
// each because their ids overlap: 5 can be a user, a group and a folder at once.
QTreeWidgetItem* NavigationTree::userNode(std::int32_t id) const {
  const auto found = userIndex_.find(id);
  return found == userIndex_.end() ? nullptr : found->second;
}

QTreeWidgetItem* NavigationTree::groupNode(std::int32_t id) const {
  const auto found = groupIndex_.find(id);
  return found == groupIndex_.end() ? nullptr : found->second;
}

QTreeWidgetItem* NavigationTree::folderNode(std::int32_t id) const {
  const auto found = folderIndex_.find(id);
  return found == folderIndex_.end() ? nullptr : found->second;
}

// A closed menu stays allocated until the next one replaces it, so visibility has to be tested as
// well as the pointer.
QMenu* NavigationTree::contextMenu() const { return menu_ != nullptr && menu_->isVisible() ? menu_ : nullptr; }

// The parent item, or the tree itself when parent is null, owns the new node. The index maps are
// not touched here: the caller must enter a record's node, or later lookups by id will not find
// it.
QTreeWidgetItem* NavigationTree::AddNode(QTreeWidgetItem* parent, const QString& text, int image, std::int32_t itemData) {
  auto* node = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
  node->setText(0, text);
  node->setIcon(0, TreeIcon(static_cast<TreeImage>(image)));
  node->setData(0, kDataRole, itemData);
  node->setData(0, kImageRole, image);
  return node;
}

// ---- Filling --------------------------------------------------------------------------------

void NavigationTree::Build() {
  // Expects an empty tree with empty index maps, which Clear arranges. Each fixed node is created
  // even when its query fails, so a database error leaves an empty branch and not a missing one.
  root_ = AddNode(nullptr, QStringLiteral("Korvel Server"), static_cast<int>(TreeImage::Server), node_kind::kRoot);
  users_ = AddNode(root_, QStringLiteral("Users"), static_cast<int>(TreeImage::User), node_kind::kUsers);
  std::vector<common::UserRecord> users;
  if (state_.Db().GetUsers(users) == kDbSuccess) {
    for (const common::UserRecord& user : users) {
      // A stored password of exactly "-1" selects the system-checked picture; RecordChanged
      // switches between the same two pictures when the user is edited.
      const int image = static_cast<int>(user.strPassword == "-1" ? TreeImage::SystemCheckedUser : TreeImage::User);
      QTreeWidgetItem* node = AddNode(users_, Text(user.UserName), image, user.ID);
      userIndex_[user.ID] = node;
      // Users' folders are entered before the public ones. As a folder already in folderIndex_ is
      // skipped, one that both queries return stays under its user.
      AddFolders(node, 3, user.ID);
    }
  }
  groups_ = AddNode(root_, QStringLiteral("Group"), static_cast<int>(TreeImage::Group), node_kind::kGroups);
  common::IdNameMap groups;
  if (state_.Db().GetGroups(groups) == kDbSuccess) {
    for (const auto& [id, name] : groups) {
      groupIndex_[id] = AddNode(groups_, Text(name), static_cast<int>(TreeImage::Group), id);
    }
  }
  publicFolders_ = AddNode(root_, QStringLiteral("Public Folders"), static_cast<int>(TreeImage::PublicFolders),
                           node_kind::kPublicFolders);
  AddFolders(publicFolders_, 4, 0);
  settings_ = AddNode(root_, QStringLiteral("Settings"), static_cast<int>(TreeImage::Settings), node_kind::kSettings);
  root_->setExpanded(true);
}

// The mode is handed to GetFolderFromID: Build passes 3 with a user's id for that user's folders
// and 4 with 0 for the public ones. AddChildFolders uses 1 for the sub-folders of a folder, and
// RestoreSurvivors uses 2 and takes the first row as the folder itself.
void NavigationTree::AddFolders(QTreeWidgetItem* parent, int mode, std::int32_t id) {
  std::vector<common::FolderRow> rows;
  if (state_.Db().GetFolderFromID(mode, id, rows) != kDbSuccess) return;
  std::set<std::int32_t> visited;
  for (const common::FolderRow& row : rows) {
    if (folderIndex_.contains(row.ID) || !visited.insert(row.ID).second) continue;
    QTreeWidgetItem* node = AddNode(parent, Text(row.FolderName), FolderImageIndex(row.FolderType), row.ID);
    // Entered before the sub-folders are read, so that a loop ends: if folder 8 lies under 9 and 9
    // under 8, the second meeting with 8 finds it in the index and goes no deeper.
    folderIndex_[row.ID] = node;
    AddChildFolders(node, row.ID, visited);
  }
}

// Adds the sub-folders level by level, one query for each folder. It skips ids already in
// folderIndex_, so a caller that rebuilds a branch must first have removed the old entries below
// it.
void NavigationTree::AddChildFolders(QTreeWidgetItem* parent, std::int32_t folderId, std::set<std::int32_t>& visited) {
  std::vector<common::FolderRow> rows;
  if (state_.Db().GetFolderFromID(1, folderId, rows) != kDbSuccess) return;
  for (const common::FolderRow& row : rows) {
    // A folder met again (a Parent loop, or one already shown) is not entered twice.
    if (folderIndex_.contains(row.ID) || !visited.insert(row.ID).second) continue;
    QTreeWidgetItem* node = AddNode(parent, Text(row.FolderName), FolderImageIndex(row.FolderType), row.ID);
    folderIndex_[row.ID] = node;
    AddChildFolders(node, row.ID, visited);
  }
}

void NavigationTree::Clear() {
  // Runs before the rebuild, so that treeUserId_ takes over the user selected until now. Reload
  // can fall back on that user after the nodes are gone.
  ClearSelection();
  if (menu_ != nullptr) menu_->close();
  // clear() deletes every item, so the fixed-node pointers, the selected node and the three maps
  // are emptied first; none of them may point at a freed node while Build runs.
  root_ = users_ = groups_ = publicFolders_ = settings_ = selectedNode_ = nullptr;
  folderIndex_.clear();
  userIndex_.clear();
  groupIndex_.clear();
  DrawingOff off(*this);
  clear();
  Build();
}

// ---- Selection ------------------------------------------------------------------------------

void NavigationTree::ClearSelection() {
  treeGroupId_ = 0;
  treeFolderId_ = 0;
  // Must come before SelectedUserId is reset. With user 7 selected, treeUserId_ becomes 7 and
  // SelectedUserId -1; a second call in a row would therefore leave -1 in both.
  treeUserId_ = state_.SelectedUserId;
  // "None" is 0 for folders and groups but -1 for the user and the owner. In OwnerContext, -1 also
  // stands for the public folders.
  state_.SelectedFolderId = 0;
  state_.SelectedGroupId = 0;
  state_.SelectedUserId = -1;
  state_.OwnerContext = -1;
  state_.FolderParentId = 0;
}

// No record has the id -1, so the next click on any user, group or folder shows its page, even if
// it is the one shown last.
void NavigationTree::ResetLastShown() { lastShownUser_ = lastShownGroup_ = lastShownFolder_ = -1; }

// Moves the selection without showing a page or changing the shared state; callers do both
// themselves. The ancestors are opened before scrolling, because a node inside a closed branch has
// no row to scroll to.
void NavigationTree::Select(QTreeWidgetItem* node, bool expand) {
  if (node == nullptr) return;
  if (expand) node->setExpanded(true);
  for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
  setCurrentItem(node);
  scrollToItem(node);
}

// Enough for the fixed nodes, which have one page each. Users 3 and 7 share one page code, so
// record nodes compare the lastShown ids instead.
void NavigationTree::ShowPageIfOther(int pageCode) {
  if (state_.AdminPage != pageCode) host_.ShowPage(pageCode);
}

// Common path of click, right click, double click and keyboard move: it selects the node, fills
// the shared state and shows the matching page. True means that the node can be used further;
// false means there was no node, it had no text, or its folder was gone and the tree was rebuilt,
// so the caller must not touch the node again.
bool NavigationTree::SelectByMouse(QTreeWidgetItem* node, Action action) {
  if (node == nullptr) return false;
  setCurrentItem(node);
  const std::int32_t itemData = NodeData(node);
  // adminState_ is what Reload returns to after a rebuild: a kind and an id, with -1 for the fixed
  // node itself. It holds no node pointer, so it survives Clear.
  if (itemData < 0) adminState_ = {itemData, -1};
  selectedNode_ = node;
  // Everything is reset first, so that each branch below sets just the ids that belong to its kind
  // of node and nothing of the previous selection remains.
  ClearSelection();

  struct FixedNode {
    int kind;
    int page;
    int category;
  };
  static constexpr std::array<FixedNode, 5> kFixedNodes{{
      {node_kind::kRoot, page::kTitle, action_category::kRootOrSettings},
      {node_kind::kSettings, page::kSettings, action_category::kRootOrSettings},
      {node_kind::kPublicFolders, page::kPublicFolderTree, action_category::kPublicFolders},
      {node_kind::kGroups, page::kGroupList, action_category::kGroups},
      {node_kind::kUsers, page::kUserList, action_category::kUsers},
  }};
  // A double-click follows the click of its first press, which has already set the category, so it
  // is not set a second time.
  const bool setCategory = action != Action::DoubleClick;
  if (itemData < 0) {
    // Without this, going from user 7 to the Users list and back to user 7 would leave the list on
    // show, as lastShownUser_ would still be 7.
    ResetLastShown();
    for (const FixedNode& fixed : kFixedNodes) {
      if (fixed.kind != itemData) continue;
      ShowPageIfOther(fixed.page);
      if (setCategory) host_.SetActionCategory(fixed.category);
    }
    return true;
  }
  if (node->text(0).isEmpty()) return false;

  // The id alone does not say what the record is, so the parent decides: directly under Users it
  // is a user, directly under Groups a group, and anywhere else a folder.
  const std::int32_t parentData = NodeData(node->parent());
  if (parentData == node_kind::kUsers) {
    adminState_ = {node_kind::kUsers, itemData};
    treeUserId_ = state_.SelectedUserId = state_.OwnerContext = itemData;
    // A second click on the same user keeps the page that is open instead of replacing it with a
    // fresh one. The other two ids are cleared, so that coming back to a group or folder shows its
    // page again.
    if (itemData != lastShownUser_) {
      lastShownUser_ = itemData;
      lastShownGroup_ = lastShownFolder_ = -1;
      host_.ShowPage(page::kUser);
    }
    if (setCategory) host_.SetActionCategory(action_category::kUser);
    return true;
  }
  if (parentData == node_kind::kGroups) {
    adminState_ = {node_kind::kGroups, itemData};
    treeGroupId_ = state_.SelectedGroupId = itemData;
    if (itemData != lastShownGroup_) {
      lastShownGroup_ = itemData;
      lastShownUser_ = lastShownFolder_ = -1;
      host_.ShowPage(page::kGroup);
    }
    if (setCategory) host_.SetActionCategory(action_category::kGroup);
    return true;
  }
  // A folder.
  treeFolderId_ = itemData;
  std::int32_t owner = -1;
  if (state_.Db().GetFolderUserID(itemData, owner) != kDbSuccess) {
    // The folder has vanished (another console deleted it): rebuild around the current user.
    ReloadMissing(treeUserId_);
    return false;
  }
  // Any negative owner is brought to -1, the one value used for a public folder.
  state_.OwnerContext = owner >= 0 ? owner : -1;
  int kind = node_kind::kRoot;
  if (parentData == node_kind::kPublicFolders) {
    kind = node_kind::kPublicFolders;
  } else {
    // The nearest ancestor with negative data is the fixed node of the branch. A folder inside
    // another folder of user 7 passes that folder and then user 7, both positive, and stops at
    // Users.
    for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent()) {
      if (NodeData(up) < 0) {
        kind = NodeData(up);
        break;
      }
    }
    // Users and personal folders need different kinds, because adminState_ holds only one id:
    // {kUsers, 7} means user 7, while {kPersonalFolder, 7} means folder 7.
    if (kind == node_kind::kUsers) kind = node_kind::kPersonalFolder;
  }
  adminState_ = {kind, itemData};
  state_.SelectedFolderId = itemData;
  // Selecting a folder also selects its owner, or -1 for a public folder, so that both fields
  // agree.
  state_.SelectedUserId = state_.OwnerContext;
  if (itemData != lastShownFolder_) {
    lastShownFolder_ = itemData;
    lastShownUser_ = lastShownGroup_ = -1;
    host_.ShowPage(page::kFolder);
  }
  if (setCategory) host_.SetActionCategory(action_category::kFolder);
  return true;
}

void NavigationTree::ClickNode(QTreeWidgetItem* node) { SelectByMouse(node, Action::Click); }

void NavigationTree::RightClickNode(QTreeWidgetItem* node, const QPoint& globalPosition) {
  if (!SelectByMouse(node, Action::RightClick)) return;
  // The node may have been rebuilt away by a reload; only a node still in the tree has a menu.
  if (node != currentItem()) return;
  ShowContextMenu(node, globalPosition);
}

// Settings and groups open their dialog. For a user or a folder nothing is added to the selection
// and to what the tree widget does by itself.
void NavigationTree::DoubleClickNode(QTreeWidgetItem* node) {
  if (!SelectByMouse(node, Action::DoubleClick)) return;
  const std::int32_t itemData = NodeData(node);
  if (itemData == node_kind::kSettings) {
    context_.launcher.ServerSettings(-1);
  } else if (itemData > 0 && NodeData(node->parent()) == node_kind::kGroups) {
    context_.launcher.EditGroup(itemData);
  }
}

void NavigationTree::ShowContextMenu(QTreeWidgetItem* node, const QPoint& globalPosition) {
  if (menu_ != nullptr) {
    // The old menu may still be delivering an event of its own, so it is deleted from the event
    // loop and not at once.
    menu_->close();
    menu_->deleteLater();
    menu_ = nullptr;
  }
  const std::int32_t itemData = NodeData(node);
  // Fixed nodes find their menu by their own data. A record's id must not be used for this: user 2
  // would get the menu of a group.
  int menuKind = itemData;
  if (itemData > 0) {
    const std::int32_t parentData = NodeData(node->parent());
    menuKind = parentData == node_kind::kUsers ? kUserNodeMenu
               : parentData == node_kind::kGroups ? kGroupNodeMenu
                                                  : kFolderNodeMenu;
  }
  const NodeMenu* found = nullptr;
  for (const NodeMenu& candidate : kNodeMenus) {
    if (candidate.nodeKind == menuKind) found = &candidate;
  }
  if (found == nullptr) return;  // the root has no menu
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("treeContextMenu"));
  // The menu must outlive its closing, since menu_ keeps pointing at it and contextMenu() asks it
  // whether it is visible.
  menu_->setAttribute(Qt::WA_DeleteOnClose, false);
  for (const MenuItem& item : found->items) {
    if (item.command == 0 && item.text == nullptr) {
      // A separator sits only between two items.
      if (&item != &found->items.front() && (&item + 1)->text != nullptr) menu_->addSeparator();
      continue;
    }
    if (item.text == nullptr) continue;
    QAction* action = menu_->addAction(QString::fromUtf8(item.text));
    // The name carries the command number, so that an action can be found without relying on its
    // text.
    action->setObjectName(QStringLiteral("command%1").arg(item.command));
    // The first of three guards for the built-in user; RunCommand and DeleteRecord test the id
    // again, because the delete can also arrive without this menu.
    if (item.command == tree_command::kDeleteUser && itemData == kBuiltInUserId) action->setEnabled(false);
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  // popup() returns at once and the chosen command runs later. It then acts on treeUserId_,
  // treeGroupId_ or treeFolderId_ as the selection left them, not on the node given here.
  menu_->popup(globalPosition);
}

void NavigationTree::contextMenuEvent(QContextMenuEvent* event) {
  // itemAt() expects viewport coordinates, so the global position is converted. A click beside the
  // nodes finds none and opens no menu.
  QTreeWidgetItem* node = itemAt(viewport()->mapFromGlobal(event->globalPos()));
  if (node == nullptr) return;
  RightClickNode(node, event->globalPos());
  event->accept();
}

void NavigationTree::keyPressEvent(QKeyEvent* event) {
  // The old node is kept for comparison only. A key that leaves the current item where it is, such
  // as Up on the first row, does not run the selection again.
  QTreeWidgetItem* before = currentItem();
  QTreeWidget::keyPressEvent(event);
  // Moving with the keyboard selects like a click, so that the view follows.
  if (currentItem() != nullptr && currentItem() != before) ClickNode(currentItem());
}

// ---- Commands -------------------------------------------------------------------------------

bool NavigationTree::Confirm(const char* objectName, const QString& text) {
  return AskYesNo(context_.messages, window(), objectName, text);
}

void NavigationTree::ShowDataError(const QString& fallback) {
  // The data layer's own message is preferred; the fallback appears only when that message is
  // empty.
  const std::string text = state_.Db().GetErrorMessage();
  ShowConsoleMessage(context_.messages, window(), "deleteFailedMessage", text.empty() ? fallback : Text(text),
                     common::ui::MessageIcon::Warning);
}

// Menu commands work on the tree's own ids. The delete commands copy theirs into the shared state
// after the question is answered, because DeleteRecord and DeleteFolder read the id from there.
void NavigationTree::RunCommand(int command) {
  DialogLauncher& launcher = context_.launcher;
  switch (command) {
    case tree_command::kNewUser: launcher.EditUser(-1, -1); break;
    case tree_command::kNewGroup: launcher.EditGroup(-1); break;
    case tree_command::kNewUserFolder:
    case tree_command::kNewSubFolder:
      // A new folder belongs to the owner of the selection: its user's, or a public one.
      state_.FolderDialogMode = state_.OwnerContext >= 0 ? 1 : 0;
      // The id -1 asks for a new record, here and in the other dialogs. FolderDialogMode has to be
      // set before the dialog opens, since FolderAdded reads it to decide between the user's node
      // and Public Folders.
      launcher.EditFolder(state_.OwnerContext, -1);
      break;
    case tree_command::kDeleteUser:
      if (treeUserId_ == kBuiltInUserId) break;
      if (Confirm("deleteUserQuestion",
                  QStringLiteral("The user and all of its contents will be deleted,   \nWould you like to continue?"))) {
        state_.SelectedUserId = treeUserId_;
        DeleteRecord(kUserKind);
      }
      break;
    case tree_command::kUserProperties: launcher.EditUser(treeUserId_, -1); break;
    case tree_command::kDeleteGroup:
      if (Confirm("deleteGroupQuestion", QStringLiteral("Would you like to delete the selected group?    "))) {
        state_.SelectedGroupId = treeGroupId_;
        DeleteRecord(kGroupKind);
      }
      break;
    case tree_command::kGroupProperties: launcher.EditGroup(treeGroupId_); break;
    case tree_command::kDeleteFolder:
      if (Confirm("deleteFolderQuestion",
                  QStringLiteral(
                      "The entire folder and all of its contents will be deleted,    \nWould you like to continue?"))) {
        state_.SelectedFolderId = treeFolderId_;
        DeleteFolder();
      }
      break;
    case tree_command::kFolderProperties: {
      std::int32_t owner = -1;
      // The arguments are the other way round than in GetFolderUserID: the result comes first,
      // then the folder. Both are 32-bit integers, so the compiler would not notice an exchange.
      if (state_.Db().GetUserIDFromFolderID(owner, treeFolderId_) != kDbSuccess) {
        // The folder no longer has an owner to read, so the tree is rebuilt around the current
        // user and no dialog opens.
        ReloadMissing(treeUserId_);
        break;
      }
      treeUserId_ = owner;
      launcher.EditFolder(owner, treeFolderId_);
      break;
    }
    case tree_command::kNewPublicFolder:
      state_.FolderDialogMode = 0;
      launcher.EditFolder(-1, -1);
      break;
    case tree_command::kSettingsProperties: launcher.ServerSettings(-1); break;
    default: break;
  }
}

// ---- Updates --------------------------------------------------------------------------------

void NavigationTree::UpdateTree(int code) {
  // The code says only what happened. The ids, names and folder change details are read from the
  // shared state, so the caller must fill them in before calling. Unknown codes do nothing.
  DrawingOff off(*this);
  switch (code) {
    case update::kSelectRoot: SelectFixed(code, action_category::kRootOrSettings, root_); break;
    case update::kSelectUsers: SelectFixed(code, action_category::kUsers, users_); break;
    case update::kSelectGroups: SelectFixed(code, action_category::kGroups, groups_); break;
    case update::kSelectPublicFolders: SelectFixed(code, action_category::kPublicFolders, publicFolders_); break;
    case update::kSelectSettings: SelectFixed(code, action_category::kRootOrSettings, settings_); break;
    case update::kUserAdded: RecordAdded(kUserKind); break;
    case update::kUserChanged: RecordChanged(kUserKind); break;
    // Unlike the added and changed codes, the deleted codes do not report something already done:
    // DeleteRecord and DeleteFolder remove the record from the database themselves and ask no
    // question.
    case update::kUserDeleted: DeleteRecord(kUserKind); break;
    case update::kGroupAdded: RecordAdded(kGroupKind); break;
    case update::kGroupChanged: RecordChanged(kGroupKind); break;
    case update::kGroupDeleted: DeleteRecord(kGroupKind); break;
    case update::kFolderAdded: FolderAdded(); break;
    case update::kFolderChanged: FolderChanged(); break;
    case update::kFolderDeleted: DeleteFolder(); break;
    case update::kSelectFolder: SelectFolder(); break;
    default: break;
  }
}

// Moves the tree to a fixed node without showing a page. The root is special: it is selected
// without being expanded and is not remembered in selectedNode_. Resetting the last shown ids
// makes the next click on a record show its page.
void NavigationTree::SelectFixed(int code, int category, QTreeWidgetItem* node) {
  ClearSelection();
  ResetLastShown();
  host_.SetActionCategory(category);
  selectedNode_ = code == update::kSelectRoot ? nullptr : node;
  Select(node, code != update::kSelectRoot);
}

// How users and groups are kept in the tree: their parent node, index, page and selection.
struct NavigationTree::RecordKind {
  // Pointers to members let the same functions serve users and groups: this->*kind.index is
  // userIndex_ for one and groupIndex_ for the other.
  QTreeWidgetItem* NavigationTree::*parent;
  std::map<std::int32_t, QTreeWidgetItem*> NavigationTree::*index;
  std::int32_t NavigationTree::*treeId;
  std::int32_t NavigationTree::*lastShown;
  std::int32_t ConsoleState::*selectedId;
  std::string ConsoleState::*selectedName;
  // Tells whether the list page of this kind is open; DeleteRecord then stays on the list and does
  // not move to a neighbouring record.
  bool ConsoleState::*listOpen;
  std::int32_t noneId;  // the selected id when none is selected
  TreeImage image;
  int recordPage, listPage;
  int recordCategory, listCategory;
  int deleteCode;
  int (common::CDBConnect::*remove)(std::int32_t);
  const char* deleteFailed;
};

// The values follow the order of the fields, and several neighbours have the same type, so an
// exchange would compile unnoticed. The functions recognise users by the address of this object; a
// copy of it would be treated as a group.
const NavigationTree::RecordKind NavigationTree::kUserKind{
    &NavigationTree::users_, &NavigationTree::userIndex_, &NavigationTree::treeUserId_,
    &NavigationTree::lastShownUser_, &ConsoleState::SelectedUserId, &ConsoleState::SelectedUserName,
    &ConsoleState::UserListOpen, -1, TreeImage::User, page::kUser, page::kUserList, action_category::kUser,
    action_category::kUsers, update::kUserDeleted, &common::CDBConnect::DeleteUser, "The user could not be deleted."};

// A group uses 0 for "none selected" where a user uses -1, the same values that ClearSelection
// sets.
const NavigationTree::RecordKind NavigationTree::kGroupKind{
    &NavigationTree::groups_, &NavigationTree::groupIndex_, &NavigationTree::treeGroupId_,
    &NavigationTree::lastShownGroup_, &ConsoleState::SelectedGroupId, &ConsoleState::SelectedGroupName,
    &ConsoleState::GroupListOpen, 0, TreeImage::Group, page::kGroup, page::kGroupList, action_category::kGroup,
    action_category::kGroups, update::kGroupDeleted, &common::CDBConnect::DeleteGroup, "The group could not be deleted."};

// Shows the page without comparing the last shown id, because after an addition or a change the
// page must be read again even for the same record.
void NavigationTree::FocusRecord(const RecordKind& kind, QTreeWidgetItem* node, std::int32_t id) {
  host_.ShowPage(kind.recordPage);
  this->*kind.treeId = id;
  // All three are cleared and then the one of this kind is set, which keeps at most one of them
  // pointing at a record.
  lastShownUser_ = lastShownGroup_ = lastShownFolder_ = -1;
  this->*kind.lastShown = id;
  host_.SetActionCategory(kind.recordCategory);
  (this->*kind.parent)->setExpanded(true);
  selectedNode_ = node;
  Select(node, false);
}

void NavigationTree::RecordAdded(const RecordKind& kind) {
  const std::int32_t id = state_.*kind.selectedId;
  QTreeWidgetItem* parent = this->*kind.parent;
  if (id < 1 || parent == nullptr) return;
  auto& index = this->*kind.index;
  // If the record already has a node, for example after a reload in between, that node is reused,
  // so an id never gets two nodes from here.
  QTreeWidgetItem* node = index.contains(id) ? index[id] : nullptr;
  if (node == nullptr) {
    node = AddNode(parent, Text(state_.*kind.selectedName), static_cast<int>(kind.image), id);
    index[id] = node;
  }
  FocusRecord(kind, node, id);
}

void NavigationTree::RecordChanged(const RecordKind& kind) {
  const std::int32_t id = state_.*kind.selectedId;
  auto& index = this->*kind.index;
  const auto found = index.find(id);
  const int icon = state_.UserIconChange;
  // The icon change is used up before the node is looked up. If it stayed set when the user has no
  // node, it would be applied to the next user that changes.
  if (&kind == &kUserKind) state_.UserIconChange = user_icon::kNone;
  if (found == index.end()) return;
  QTreeWidgetItem* node = found->second;
  node->setText(0, Text(state_.*kind.selectedName));
  // With any other value the name is updated and the picture stays as it is.
  if (&kind == &kUserKind && (icon == user_icon::kOrdinary || icon == user_icon::kCheckedBySystem)) {
    const TreeImage image = icon == user_icon::kOrdinary ? TreeImage::User : TreeImage::SystemCheckedUser;
    node->setIcon(0, TreeIcon(image));
    node->setData(0, kImageRole, static_cast<int>(image));
  }
  FocusRecord(kind, node, id);
}

void NavigationTree::FolderAdded() {
  // Finds the parent from how the folder was added. At the top, mode 1 means the owner's node and
  // any other mode Public Folders; under a parent, FolderParentId names it. Any other kind leaves
  // the parent null, and nothing is added.
  const int kind = NormalFolderChangeKind(state_.FolderChangeKind);
  const std::int32_t id = state_.SelectedFolderId;
  QTreeWidgetItem* parent = nullptr;
  if (kind == folder_change::kAddedAtTop) {
    if (state_.FolderDialogMode == 1) {
      // A user's folder goes under its owner's node; the selected node only when that is unknown.
      parent = userNode(state_.SelectedUserId);
      if (parent == nullptr) parent = selectedNode_;
    } else {
      parent = publicFolders_;
    }
  } else if (kind == folder_change::kAddedUnderParent && state_.FolderParentId >= 1) {
    parent = folderNode(state_.FolderParentId);
    if (parent == nullptr) parent = root_;  // a parent without a node: the top of the tree
  }
  // Both fields describe a single change. They are cleared before the early return, so that a
  // change which could not be shown does not steer the next one.
  state_.FolderParentId = 0;
  state_.FolderChangeKind = folder_change::kNone;
  if (parent == nullptr || id < 1) return;
  QTreeWidgetItem* node = folderNode(id);
  if (node == nullptr) {
    node = AddNode(parent, Text(state_.SelectedFolderName), FolderImageIndex(state_.SelectedFolderType), id);
    folderIndex_[id] = node;
  }
  parent->setExpanded(true);
  selectedNode_ = node;
  Select(node, false);
  lastShownUser_ = lastShownGroup_ = -1;
  // Marks the new folder as shown, so that a click on its node keeps the page opened below.
  treeFolderId_ = lastShownFolder_ = id;
  host_.ShowPage(page::kFolder);
  host_.SetActionCategory(action_category::kFolder);
}

void NavigationTree::FolderChanged() {
  // There are three cases: an edit in place updates the existing node, a move builds the node
  // again under its new parent, and any other kind just shows the folder page again and leaves the
  // tree alone.
  const int kind = NormalFolderChangeKind(state_.FolderChangeKind);
  const std::int32_t id = state_.SelectedFolderId;
  if (kind == folder_change::kChangedSameParent) {
    QTreeWidgetItem* node = folderNode(id);
    state_.FolderParentId = 0;
    state_.FolderChangeKind = folder_change::kNone;
    if (node == nullptr) return;
    host_.SetActionCategory(action_category::kFolder);
    treeFolderId_ = lastShownFolder_ = id;
    selectedNode_ = node;
    Select(node);
    node->setText(0, Text(state_.SelectedFolderName));
    node->setIcon(0, TreeIcon(FolderImage(state_.SelectedFolderType)));
    node->setData(0, kImageRole, FolderImageIndex(state_.SelectedFolderType));
    host_.ShowPage(page::kFolder);
    return;
  }
  if (kind != folder_change::kChangedMoved) {
    host_.ShowPage(page::kFolder);
    return;
  }
  // The new place is a parent folder when FolderParentId is at least 1, otherwise the owner's top
  // level. With FolderParentId 0, an OwnerContext of 7 gives the node of user 7 and -1 gives
  // Public Folders.
  QTreeWidgetItem* newParent = nullptr;
  if (state_.FolderParentId >= 1) newParent = folderNode(state_.FolderParentId);
  else if (state_.OwnerContext < 0) newParent = publicFolders_;
  else newParent = userNode(state_.OwnerContext);
  QTreeWidgetItem* node = folderNode(id);
  state_.FolderParentId = 0;
  state_.FolderChangeKind = folder_change::kNone;
  // When either end of the move has no node, the tree stays as it was.
  if (newParent == nullptr || node == nullptr) return;
  // Frees the folder's node with everything below it and takes the sub-folders out of the index.
  // Without that, AddChildFolders would take them for already shown and leave the moved folder
  // empty. The folder's own entry is overwritten right after the new node is made.
  RemoveNode(node);
  node = AddNode(newParent, Text(state_.SelectedFolderName), FolderImageIndex(state_.SelectedFolderType), id);
  folderIndex_[id] = node;
  std::set<std::int32_t> visited{id};
  AddChildFolders(node, id, visited);
  selectedNode_ = node;
  Select(node);
  treeFolderId_ = lastShownFolder_ = id;
  host_.ShowPage(page::kFolder);
}

void NavigationTree::SelectFolder() {
  const std::int32_t id = state_.SelectedFolderId;
  if (QTreeWidgetItem* node = folderNode(id)) {
    selectedNode_ = node;
    Select(node);
  }
  // The ids are set even if the folder has no node in the tree. No page is shown here, but the
  // folder counts as shown, so a later click on it does not replace the view.
  treeFolderId_ = lastShownFolder_ = id;
  lastShownUser_ = lastShownGroup_ = -1;
  std::int32_t owner = -1;
  // If the owner cannot be read, OwnerContext keeps its value, and SelectedUserId is then taken
  // from it.
  if (state_.Db().GetFolderUserID(id, owner) == kDbSuccess) state_.OwnerContext = owner >= 0 ? owner : -1;
  state_.SelectedUserId = state_.OwnerContext;
  host_.SetActionCategory(action_category::kFolder);
}

// Covers what is below the node, not the node itself, whose entry is the caller's affair. An entry
// is erased only if it points at this very child, so one that already belongs to another node with
// the same id is kept.
void NavigationTree::ForgetDescendants(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    ForgetDescendants(child);
    const auto found = folderIndex_.find(NodeData(child));
    if (found != folderIndex_.end() && found->second == child) folderIndex_.erase(found);
  }
}

void NavigationTree::RemoveNode(QTreeWidgetItem* node) {
  ForgetDescendants(node);
  if (selectedNode_ != nullptr) {
    // The selected node may lie anywhere inside the branch, so its ancestors are searched for the
    // node being removed. This must happen before the delete, which frees the children too.
    for (QTreeWidgetItem* up = selectedNode_; up != nullptr; up = up->parent()) {
      if (up == node) {
        selectedNode_ = nullptr;
        break;
      }
    }
  }
  delete node;
}

// Lists each folder before its own sub-folders. RestoreSurvivors relies on this order: once an
// upper folder is back, those below it have usually come with it. The ids must be collected while
// the nodes still exist.
void NavigationTree::CollectFolderIds(const QTreeWidgetItem* node, std::vector<std::int32_t>& ids) {
  for (int i = 0; i < node->childCount(); ++i) {
    ids.push_back(NodeData(node->child(i)));
    CollectFolderIds(node->child(i), ids);
  }
}

// Puts back those folders of a removed branch that are still in the database. Each is placed by
// what the database says now, not by where it was: if folder 4 of user 9 lay below a deleted
// folder and now has parent 0, it goes under user 9.
void NavigationTree::RestoreSurvivors(const std::vector<std::int32_t>& ids) {
  for (const std::int32_t id : ids) {
    // A folder below another survivor came back with it.
    if (folderIndex_.contains(id)) continue;
    std::int32_t owner = -1;
    std::int32_t parentId = 0;
    std::vector<common::FolderRow> rows;
    common::CDBConnect& db = state_.Db();
    if (db.GetFolderUserID(id, owner) != kDbSuccess || db.GetFolderParentID(id, parentId) != kDbSuccess ||
        db.GetFolderFromID(2, id, rows) != kDbSuccess || rows.empty()) {
      continue;  // gone with the record
    }
    QTreeWidgetItem* parent = parentId >= 1 ? folderNode(parentId) : nullptr;
    // A parent without a node is treated like no parent, so the folder still appears at its
    // owner's top level. If the owner has no node either, it is left out.
    if (parent == nullptr) parent = owner >= 0 ? userNode(owner) : publicFolders_;
    if (parent == nullptr) continue;
    const common::FolderRow& row = rows.front();
    QTreeWidgetItem* node = AddNode(parent, Text(row.FolderName), FolderImageIndex(row.FolderType), id);
    folderIndex_[id] = node;
    std::set<std::int32_t> visited{id};
    AddChildFolders(node, id, visited);
  }
}

// ---- Deletes --------------------------------------------------------------------------------

void NavigationTree::DeleteRecord(const RecordKind& kind) {
  const std::int32_t id = state_.*kind.selectedId;
  auto& index = this->*kind.index;
  const auto found = index.find(id);
  // A record without a node is not deleted from the database either.
  if (found == index.end() || (&kind == &kUserKind && id == kBuiltInUserId)) return;
  QTreeWidgetItem* node = found->second;
  // The database goes first. When it refuses, neither the tree nor the host has been changed, and
  // the tree still shows the record.
  if ((state_.Db().*kind.remove)(id) != kDbSuccess) {
    ShowDataError(QString::fromLatin1(kind.deleteFailed));
    return;
  }
  // RemoveNode does not erase the node's own entry, so it goes here. The node itself stays valid
  // until RemoveNode, as its place in the list is still needed.
  index.erase(found);
  host_.RecordDeleted(kind.deleteCode, id);
  std::vector<std::int32_t> below;
  // A deleted user's branch can hold folders that remain in the database, for instance those of
  // other owners. For a group the list is empty.
  CollectFolderIds(node, below);
  DrawingOff off(*this);
  QTreeWidgetItem* list = this->*kind.parent;
  if (state_.*kind.listOpen) {
    RemoveNode(node);
    RestoreSurvivors(below);
    Select(list);
    return;
  }
  // The previous record takes the deleted one's place, or the list node when there is none.
  const int at = list->indexOfChild(node);
  // With the deleted record at position 2, the one at position 1 is chosen. At position 0 the list
  // node is chosen, even if other records follow.
  QTreeWidgetItem* next = at > 0 ? list->child(at - 1) : list;
  // The selection moves before the node is deleted; otherwise Qt would choose a new current item
  // by itself.
  Select(next, next == list);
  selectedNode_ = next;
  RemoveNode(node);
  RestoreSurvivors(below);
  if (next != list) {
    // Assigned from right to left, so the shared state, the last shown id and the tree's id all
    // get the neighbour's id.
    this->*kind.treeId = this->*kind.lastShown = state_.*kind.selectedId = NodeData(next);
    if (&kind == &kUserKind) state_.OwnerContext = state_.SelectedUserId;
    host_.SetActionCategory(kind.recordCategory);
    host_.ShowPage(kind.recordPage);
  } else {
    this->*kind.treeId = state_.*kind.selectedId = kind.noneId;
    host_.SetActionCategory(kind.listCategory);
    host_.ShowPage(kind.listPage);
  }
}

void NavigationTree::RemoveFolderNode(QTreeWidgetItem* node) {
  std::vector<std::int32_t> below;
  CollectFolderIds(node, below);
  // The folder's own entry must be gone before RestoreSurvivors runs, because that function skips
  // every id it finds in the index.
  const auto found = folderIndex_.find(NodeData(node));
  if (found != folderIndex_.end() && found->second == node) folderIndex_.erase(found);
  RemoveNode(node);
  RestoreSurvivors(below);
}

bool NavigationTree::DeleteFolderSubtree(std::int32_t folderId) {
  // The owner's folders of the sub-tree, from the database, each listed after all of its own
  // sub-folders; the folder itself comes last. Other owners' folders below are not deleted: the
  // data layer moves each, whole, to its owner's top level when the folder above it goes. Each
  // deletion that works takes its node with it, so that after a failure the tree shows exactly
  // what is left.
  std::vector<std::int32_t> ordered;
  // A failed read deletes nothing. No rows is not an error: the folder was removed elsewhere, and
  // the loop still runs once for its id.
  const int read = state_.Db().GetFolderRemoval(folderId, ordered);
  if (read == kDbFailure) {
    ShowDataError(QStringLiteral("The folder could not be deleted."));
    return false;
  }
  if (read == kDbNoRows) ordered = {folderId};  // deleted elsewhere: only the node is left
  for (const std::int32_t id : ordered) {
    // If folder 3 holds 4 and 4 holds 5, the order is 5, 4, 3. Should 4 fail, the node of 5 is
    // already gone while 4 and 3 stay, which matches the database.
    if (state_.Db().DeleteFolder(id) != kDbSuccess) {
      ShowDataError(QStringLiteral("The folder could not be deleted."));
      return false;
    }
    // The node of the folder itself is left to DeleteFolder, which needs its position to choose
    // the next selection and also reports this last deletion to the host.
    if (id == folderId) break;
    if (QTreeWidgetItem* node = folderNode(id)) RemoveFolderNode(node);
    host_.RecordDeleted(update::kFolderDeleted, id);
  }
  return true;
}

void NavigationTree::DeleteFolder() {
  const std::int32_t id = state_.SelectedFolderId;
  QTreeWidgetItem* node = folderNode(id);
  if (node == nullptr) return;
  DrawingOff off(*this);
  if (!DeleteFolderSubtree(id)) return;
  host_.RecordDeleted(update::kFolderDeleted, id);
  // With the folder tree page open, the selection returns to Public Folders and no page is shown,
  // much as DeleteRecord does with an open list.
  if (state_.FolderTreeOpen) {
    RemoveFolderNode(node);
    Select(publicFolders_);
    return;
  }
  // Comes before the removal, because the neighbour is found from the node's place under its
  // parent.
  SelectAfterFolderDelete(node);
  RemoveFolderNode(node);
}

void NavigationTree::SelectAfterFolderDelete(QTreeWidgetItem* node) {
  QTreeWidgetItem* parent = node->parent();
  // The folder before this one is chosen, or the parent when it was the first child: Public
  // Folders, a user or another folder.
  const int index = parent == nullptr ? -1 : parent->indexOfChild(node);
  QTreeWidgetItem* next = index > 0 ? parent->child(index - 1) : parent;
  if (next == nullptr) return;
  Select(next, next == parent);
  selectedNode_ = next;
  // A folder can have the same number as its owner, so a user is recognised by its parent node as
  // well as by its id. A fixed node other than Public Folders is selected without a page.
  const std::int32_t itemData = NodeData(next);
  if (next == publicFolders_) {
    treeFolderId_ = state_.SelectedFolderId = 0;
    host_.SetActionCategory(action_category::kPublicFolders);
    host_.ShowPage(page::kPublicFolderTree);
  } else if (itemData == state_.OwnerContext && next->parent() == users_) {
    treeUserId_ = state_.SelectedUserId = state_.OwnerContext;
    lastShownUser_ = treeUserId_;
    host_.SetActionCategory(action_category::kUser);
    host_.ShowPage(page::kUser);
  } else if (itemData > 0) {
    treeFolderId_ = state_.SelectedFolderId = lastShownFolder_ = itemData;
    host_.SetActionCategory(action_category::kFolder);
    host_.ShowPage(page::kFolder);
  }
}

// ---- Reloads --------------------------------------------------------------------------------

void NavigationTree::ReselectFolder(std::int32_t folderId) {
  QTreeWidgetItem* node = folderNode(folderId);
  std::int32_t owner = -1;
  // If the folder was deleted meanwhile, nothing is selected after the rebuild and the page on
  // show stays.
  if (node == nullptr || state_.Db().GetFolderUserID(folderId, owner) != kDbSuccess) return;
  state_.OwnerContext = owner >= 0 ? owner : -1;
  treeFolderId_ = state_.SelectedFolderId = lastShownFolder_ = folderId;
  state_.SelectedUserId = state_.OwnerContext;
  selectedNode_ = node;
  Select(node);
  host_.ShowPage(page::kFolder);
  host_.SetActionCategory(action_category::kFolder);
}

void NavigationTree::Reload() {
  // Reads everything again and then returns to the place in adminState_. Pages are shown without
  // comparing the current page code, because their contents may have changed too.
  Clear();
  ResetLastShown();
  const AdminState wanted = adminState_;
  switch (wanted.kind) {
    case node_kind::kSettings:
      selectedNode_ = settings_;
      Select(settings_, false);
      host_.ShowPage(page::kSettings);
      host_.SetActionCategory(action_category::kRootOrSettings);
      return;
    case node_kind::kPublicFolders:
      if (wanted.id >= 1) return ReselectFolder(wanted.id);
      selectedNode_ = publicFolders_;
      Select(publicFolders_, false);
      host_.ShowPage(page::kPublicFolderTree);
      host_.SetActionCategory(action_category::kPublicFolders);
      return;
    case node_kind::kPersonalFolder:
      // With a folder id the folder is selected again. Without one the case goes on to the users
      // and tries the user that Clear kept in treeUserId_.
      if (wanted.id >= 1) return ReselectFolder(wanted.id);
      [[fallthrough]];
    case node_kind::kUsers: {
      // {kUsers, 7} looks for user 7. {kUsers, -1} stands for the list itself; no node is looked
      // up and the Users node is selected, as it is when user 7 has been deleted.
      const std::int32_t id = wanted.kind == node_kind::kUsers ? wanted.id : treeUserId_;
      QTreeWidgetItem* node = id >= 1 ? userNode(id) : nullptr;
      if (node == nullptr) {
        selectedNode_ = users_;
        Select(users_, false);
        host_.ShowPage(page::kUserList);
        host_.SetActionCategory(action_category::kUsers);
        return;
      }
      state_.OwnerContext = treeUserId_ = state_.SelectedUserId = lastShownUser_ = id;
      state_.SelectedFolderId = 0;
      selectedNode_ = node;
      Select(node);
      host_.SetActionCategory(action_category::kUser);
      host_.ShowPage(page::kUser);
      return;
    }
    case node_kind::kGroups: {
      if (wanted.id < 1) {
        selectedNode_ = groups_;
        Select(groups_, false);
        host_.ShowPage(page::kGroupList);
        host_.SetActionCategory(action_category::kGroups);
        return;
      }
      QTreeWidgetItem* node = groupNode(wanted.id);
      if (node == nullptr) return;  // deleted meanwhile: nothing selected, the page stays
      treeGroupId_ = lastShownGroup_ = state_.SelectedGroupId = wanted.id;
      selectedNode_ = node;
      Select(node);
      host_.ShowPage(page::kGroup);
      host_.SetActionCategory(action_category::kGroup);
      return;
    }
    default:
      selectedNode_ = root_;
      Select(root_, false);
      host_.ShowPage(page::kTitle);
      host_.SetActionCategory(action_category::kRootOrSettings);
      return;
  }
}

// userId is passed by value on purpose of the callers, which hand over treeUserId_: Clear
// overwrites that member through ClearSelection, and the copy keeps the wanted user.
void NavigationTree::ReloadMissing(std::int32_t userId) {
  Clear();
  QTreeWidgetItem* node = userNode(userId);
  // With -1 or a deleted user there is no node; the rebuilt tree then has no selection and the
  // page stays.
  if (node == nullptr) return;
  state_.OwnerContext = treeUserId_ = state_.SelectedUserId = lastShownUser_ = userId;
  // Clear does not reset the last shown ids, so a group or folder remembered from before is
  // forgotten here.
  lastShownGroup_ = lastShownFolder_ = -1;
  selectedNode_ = node;
  Select(node);
  host_.ShowPage(page::kUser);
  host_.SetActionCategory(action_category::kUser);
}

}  // namespace korvel::console
