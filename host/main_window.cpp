// SPDX-License-Identifier: Apache-2.0
#include "host/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <set>

#include "host/command_bar_view.h"
#include "host/folder_tree.h"
#include "host/item_list_model.h"
#include "host/item_list_view.h"
#include "host/items/item_files.h"
#include "host/ribbon_view.h"
#include "platform/system/replace_file.h"

namespace korvel::host {
namespace {

namespace ph = platform::host;
namespace store = platform::store;

// Runs the main window: a folder tree beside an item list, a ribbon, and menus whose buttons call
// the window's own commands. The tree's current folder decides what the list model shows. Commands
// take the selection as entry ids and look the objects up in the store again, so they hold no
// stale ones. Refresh brings tree and list up to date; it runs after commands that change the
// store and on a timer, and does nothing while the store's change counter stands still.
constexpr int kFileMenuId = 30002;
constexpr int kFolderMenuId = 30004;
constexpr int kWatchIntervalMs = 500;

// The host's own buttons.
enum CommandId : int {
  // The ids count up from here, so kAddinsCommand is 40009; a new entry in the middle would shift
  // those after it.
  kImportCommand = 40001,
  kExportCommand,
  kOpenCommand,
  kDeleteCommand,
  kExitCommand,
  kNewFolderCommand,
  kRenameFolderCommand,
  kDeleteFolderCommand,
  kAddinsCommand,
};

common::ui::MessageRequest Box(const char* name, const QString& text, common::ui::MessageIcon icon,
                               common::ui::MessageButtons buttons = common::ui::MessageButtons::Ok,
                               common::ui::MessageAnswer defaultAnswer = common::ui::MessageAnswer::Ok) {
  common::ui::MessageRequest request;
  request.objectName = name;
  request.title = QStringLiteral("KorvelHost");
  request.text = text;
  request.icon = icon;
  request.buttons = buttons;
  request.defaultAnswer = defaultAnswer;
  return request;
}

}  // namespace

// A host button's click runs its command.
struct HostWindow::Command final : ph::CommandBarButtonEvents {
  std::shared_ptr<ph::CommandBarControl> control;
  std::function<void()> run;
  // What Advise returned; the window's destructor needs it to detach this sink from the button.
  std::uint32_t cookie = 0;
  void Click(ph::CommandBarButton&, bool&) override {
    if (run) run();
  }
};

HostWindow::HostWindow(HostApplication& application, store::Store store, common::ui::MessageBoxes& messages,
                       HostDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), application_(application), store_(std::move(store)), messages_(messages),
      dialogs_(dialogs) {
  setObjectName("HostWindow");
  setWindowTitle(QStringLiteral("KorvelHost - %1").arg(QString::fromStdString(store_.Path())));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ribbon_ = new RibbonView(central);
  layout->addWidget(ribbon_);
  auto* splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName("HostSplitter");
  tree_ = new FolderTree(splitter);
  list_ = new ItemListView(splitter);
  model_ = new ItemListModel(this);
  list_->setModel(model_);
  list_->sortByColumn(ItemListModel::kModified, Qt::DescendingOrder);
  list_->horizontalHeader()->setSectionResizeMode(ItemListModel::kSubject, QHeaderView::Stretch);
  list_->horizontalHeader()->setSectionResizeMode(ItemListModel::kType, QHeaderView::ResizeToContents);
  list_->horizontalHeader()->setSectionResizeMode(ItemListModel::kModified, QHeaderView::ResizeToContents);
  splitter->addWidget(tree_);
  splitter->addWidget(list_);
  // Index 1 is the list: it gets the stretch, so widening the window mainly widens the list, not
  // the tree.
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter, 1);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  resize(960, 600);

  BuildMenus();
  barView_ = std::make_unique<CommandBarView>(application_.commandBars(), *this);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnFolderChanged(); });
  // A drop on the tree names its target folder, while a drop on the list passes an empty id, which
  // ImportFiles takes as the selected folder.
  connect(tree_, &FolderTree::filesDropped, this,
          [this](const QString& folder, const QStringList& paths) { ImportFiles(folder.toStdString(), paths); });
  connect(list_, &ItemListView::filesDropped, this, [this](const QStringList& paths) { ImportFiles({}, paths); });
  connect(list_, &QAbstractItemView::activated, this, [this] { OpenSelectedItem(); });
  connect(ribbon_, &RibbonView::actionFailed, this, [this](const QString& text) { Status(text); });
  auto* deleteKey = new QShortcut(QKeySequence::Delete, list_);
  // Limits the key to the list itself having the focus; pressing Delete in the folder tree must
  // not delete the selected items.
  deleteKey->setContext(Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, [this] { DeleteSelectedItems(); });

  // Forced, so that the first load does not depend on how the counter compares with seenChanges_.
  Refresh(true);
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, [this] { Refresh(); });
  watch_.start();
}

// The timer stops first so that no Refresh runs during the teardown. The command bars belong to
// the application, not to this window, so each button must let go of its sink before commands_
// destroys it.
HostWindow::~HostWindow() {
  watch_.stop();
  barView_.reset();
  for (const auto& command : commands_) {
    if (auto* button = command->control->AsButton()) button->Unadvise(command->cookie);
  }
}

QTableView* HostWindow::itemList() const { return list_; }

void HostWindow::AddCommand(ph::CommandBarControls& controls, int id, const char* caption, std::function<void()> run,
                            bool beginGroup) {
  auto command = std::make_unique<Command>();
  // A button that cannot be added is left out without a word, and the window works on without it.
  if (controls.Add(ph::ControlType::kButton, id, {}, std::nullopt, false, command->control) != ph::kOk) return;
  command->control->SetCaption(caption);
  command->control->SetBeginGroup(beginGroup);
  command->run = std::move(run);
  // The button is given a reference to the command, which therefore lives on the heap: its address
  // holds when the pointer moves into commands_ and when that vector grows.
  command->cookie = command->control->AsButton()->Advise(*command);
  commands_.push_back(std::move(command));
}

void HostWindow::BuildMenus() {
  ph::CommandBars& bars = application_.commandBars();
  std::shared_ptr<ph::CommandBar> menu;
  // Without the menu bar the window still comes up, only without its menus.
  if (bars.Add("Menu Bar", ph::BarPosition::kTop, true, false, menu) != ph::kOk) return;
  menu->SetVisible(true);
  auto popup = [&](int id, const char* caption) {
    std::shared_ptr<ph::CommandBarControl> control;
    menu->Controls().Add(ph::ControlType::kPopup, id, {}, std::nullopt, false, control);
    control->SetCaption(caption);
    return &control->AsPopup()->Controls();
  };
  ph::CommandBarControls& file = *popup(kFileMenuId, "&File");
  AddCommand(file, kImportCommand, "&Import File...", [this] { ImportChosenFiles(); });
  AddCommand(file, kExportCommand, "&Export Item...", [this] { ExportSelectedItem(); });
  AddCommand(file, kOpenCommand, "&Open Item", [this] { OpenSelectedItem(); });
  AddCommand(file, kDeleteCommand, "&Delete", [this] { DeleteSelectedItems(); });
  AddCommand(file, kExitCommand, "E&xit", [this] { close(); }, true);
  ph::CommandBarControls& folder = *popup(kFolderMenuId, "F&older");
  AddCommand(folder, kNewFolderCommand, "&New Folder...", [this] { NewFolder(); });
  AddCommand(folder, kRenameFolderCommand, "&Rename Folder...", [this] { RenameFolder(); });
  AddCommand(folder, kDeleteFolderCommand, "&Delete Folder", [this] { DeleteFolder(); });
  ph::CommandBarControls& tools = *popup(ph::kToolsMenuId, "&Tools");
  AddCommand(tools, kAddinsCommand, "&Add-ins...", [this] { ShowAddins(); });
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // The flag is set before the signal goes out, so a handler that closes the window again does not
  // cause a second one. The signal is sent once in the window's life.
  if (!closed_) {
    closed_ = true;
    watch_.stop();
    emit closing();
  }
  event->accept();
}

void HostWindow::Status(const QString& text) { statusBar()->showMessage(text, 10000); }

void HostWindow::ShowStoreError(const QString& what, const std::exception& error) {
  messages_.ask(this, Box("StoreError", what + "\n\n" + QString::fromUtf8(error.what()), common::ui::MessageIcon::Error));
}

void HostWindow::Refresh(bool force) {
  std::uint64_t changes = 0;
  try {
    changes = store_.ChangeCounter();
  } catch (const std::exception&) {
    // The counter could not be read this time. Nothing is shown, as the timer would otherwise
    // raise a message twice a second; its next tick tries again.
    return;
  }
  if (!force && changes == seenChanges_) return;
  // Stored from the reading taken before the load: a change that arrives while tree and list are
  // loading makes the next comparison differ, and so is not missed.
  seenChanges_ = changes;
  const std::string before = tree_->CurrentEntryId();
  tree_->Load(store_);
  // Loading may leave the tree on another folder, for instance when the current one is gone. The
  // list then starts afresh, as the old position and selection belong to the former folder.
  if (tree_->CurrentEntryId() != before || force) {
    OnFolderChanged();
    return;
  }
  // Same folder: keep the place in the list and the selection (by entry id) across the reload.
  const std::vector<std::string> selected = SelectedItems();
  const int scrolled = list_->verticalScrollBar()->value();
  model_->Reload();
  list_->verticalScrollBar()->setValue(scrolled);
  if (selected.empty()) return;
  const std::set<std::string> wanted(selected.begin(), selected.end());
  // Rows beyond the first kPageRows are not searched, which bounds the work of each refresh; a
  // selected item further down loses its selection.
  const int rows = std::min(model_->rowCount(), ItemListModel::kPageRows);
  for (int row = 0; row < rows; ++row) {
    if (wanted.count(model_->EntryIdAt(row))) {
      // Select without Clear adds row after row, so a selection of several items is built up again
      // in full.
      list_->selectionModel()->select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
}

void HostWindow::OnFolderChanged() {
  const std::string id = tree_->CurrentEntryId();
  if (id.empty()) {
    model_->SetFolder(std::nullopt);
    return;
  }
  try {
    model_->SetFolder(store_.GetFolderFromID(id));
  } catch (const store::StoreError&) {
    // The folder may have gone from the store since the tree was loaded; the list is then emptied
    // instead of keeping the old items.
    model_->SetFolder(std::nullopt);
  }
}

// No current folder and a folder that the store no longer finds both give nothing, and the
// commands that ask then do nothing.
std::optional<store::Folder> HostWindow::SelectedFolder() {
  const std::string id = tree_->CurrentEntryId();
  if (id.empty()) return std::nullopt;
  try {
    return store_.GetFolderFromID(id);
  } catch (const store::StoreError&) {
    return std::nullopt;
  }
}

std::vector<std::string> HostWindow::SelectedItems() const {
  std::vector<std::string> ids;
  if (!list_->selectionModel()) return ids;
  QModelIndexList rows = list_->selectionModel()->selectedRows();
  // Qt does not promise the order of selectedRows. Sorting by row makes front() the topmost
  // selected item, which is the one that exporting and opening take.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) {
    const std::string id = model_->EntryIdAt(index.row());
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

void HostWindow::ImportChosenFiles() {
  // Asked before the dialog opens, so that nobody chooses files that have nowhere to go.
  if (!SelectedFolder()) return;
  const QStringList paths = dialogs_.ChooseImportFiles(this);
  if (!paths.isEmpty()) ImportFiles({}, paths);
}

void HostWindow::ImportFiles(const std::string& folderEntryId, const QStringList& paths) {
  std::optional<store::Folder> folder;
  try {
    // An empty id means the folder selected in the tree; otherwise the folder is the one the files
    // were dropped on.
    folder = folderEntryId.empty() ? SelectedFolder() : std::optional(store_.GetFolderFromID(folderEntryId));
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder cannot be opened."), e);
    return;
  }
  if (!folder) return;
  QStringList failures;
  int imported = 0;
  for (const QString& path : paths) {
    std::string error;
    // Each file stands alone: a refusal leaves its reason in error, an exception puts its text
    // there, and the loop goes on with the next file. With three files of which the second fails,
    // two are imported and one is listed.
    try {
      if (items::ImportFile(*folder, path.toStdString(), error)) {
        ++imported;
        continue;
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    failures << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromStdString(error));
  }
  // Before the message box, so the imported items are in the list while the failures are being
  // read.
  Refresh();
  Status(tr("%n item(s) imported.", nullptr, imported));
  if (!failures.isEmpty()) {
    messages_.ask(this, Box("ImportFailed", tr("These files were not imported:\n\n") + failures.join('\n'),
                            common::ui::MessageIcon::Warning));
  }
}

void HostWindow::ExportSelectedItem() {
  const auto selected = SelectedItems();
  if (selected.empty()) return;
  try {
    const store::Item item = store_.GetMessageFromID(selected.front());
    // Made before a path is asked for: the dialog needs the suggested name, and an item that
    // cannot be read is reported before anyone picks a place for it.
    const items::ItemFile file = items::ExportItem(item);
    const QString path = dialogs_.ChooseExportPath(this, QString::fromStdString(file.fileName));
    // An empty path means that no place was chosen, so nothing is written and nothing is said.
    if (path.isEmpty()) return;
    std::string error;
    if (!platform::sys::ReplaceFile(path.toStdString(), file.bytes, 0644, error)) {
      messages_.ask(this, Box("ExportFailed", tr("The item was not exported:\n\n") + QString::fromStdString(error),
                              common::ui::MessageIcon::Error));
      return;
    }
    Status(tr("Exported to %1.").arg(path));
  } catch (const std::exception& e) {
    ShowStoreError(tr("The item cannot be read."), e);
  }
}

void HostWindow::OpenSelectedItem() {
  const auto selected = SelectedItems();
  if (selected.empty()) return;
  try {
    const store::Item item = store_.GetMessageFromID(selected.front());
    const items::ItemFile file = items::ExportItem(item);
    // Each opened item in a folder of its own, so that two items of one name do not meet.
    if (!openedFiles_.isValid()) throw std::runtime_error("no folder for opened items");
    // The entry id names the folder, so opening the same item again writes to the same path and
    // replaces the earlier copy.
    const QString folder = openedFiles_.filePath(QString::fromStdString(item.EntryID()));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QString::fromStdString(file.fileName));
    std::string error;
    // Mode 0600 keeps this working copy to the user alone, unlike an exported file, which is
    // written with 0644.
    if (!platform::sys::ReplaceFile(path.toStdString(), file.bytes, 0600, error)) {
      // Thrown so that a failed write ends in the same message as a store failure, in the handler
      // below.
      throw std::runtime_error(error);
    }
    if (!dialogs_.OpenFile(path)) {
      messages_.ask(this, Box("OpenFailed", tr("No program opened %1.").arg(path), common::ui::MessageIcon::Warning));
    }
  } catch (const std::exception& e) {
    ShowStoreError(tr("The item cannot be opened."), e);
  }
}

void HostWindow::DeleteSelectedItems() {
  const auto selected = SelectedItems();
  if (selected.empty()) return;
  try {
    // Items already in Deleted Items (or below it) go for good: ask first.
    const store::Item first = store_.GetMessageFromID(selected.front());
    // The list shows one folder at a time, so the first item's parent speaks for the whole
    // selection.
    const store::Folder folder = first.Parent();
    // InDeletedItems begins its walk at the folder's parent, so Deleted Items itself has to be
    // compared separately.
    const bool inDeleted =
        folder.EntryID() == store_.GetDefaultFolder(store::kFolderDeletedItems).EntryID() || InDeletedItems(folder);
    if (inDeleted &&
        messages_.ask(this, Box("DeleteForGood",
                                tr("The selected items will be deleted for good. Do you want to go on?"),
                                common::ui::MessageIcon::Warning, common::ui::MessageButtons::YesNo,
                                common::ui::MessageAnswer::No)) != common::ui::MessageAnswer::Yes) {
      return;
    }
    // The first failure ends the loop, but the items deleted before it stay deleted. The refresh
    // below runs in that case too, so the list shows what is left.
    for (const std::string& id : selected) store_.GetMessageFromID(id).Delete();
  } catch (const std::exception& e) {
    ShowStoreError(tr("The items could not all be deleted."), e);
  }
  Refresh();
}

void HostWindow::NewFolder() {
  auto parent = SelectedFolder();
  if (!parent) return;
  const auto choice = dialogs_.AskNewFolder(this);
  if (!choice) return;
  try {
    store::Folder made = parent->Folders().Add(choice->name.toStdString(), choice->containerClass.toStdString());
    // The tree must be loaded with the new folder in it before that folder can be selected.
    Refresh();
    tree_->Select(made.EntryID());
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder \"%1\" cannot be made.").arg(choice->name), e);
  }
}

// True tells the caller to stop, either because the folder is a default one or because that could
// not be found out. The person has been told in both cases, so the caller adds no message.
bool HostWindow::RefuseDefaultFolder(const store::Folder& folder, const QString& refusal) {
  try {
    if (!folder.IsDefaultFolder()) return false;
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder cannot be read."), e);
    return true;
  }
  messages_.ask(this, Box("DefaultFolder", refusal.arg(QString::fromStdString(folder.Name())),
                          common::ui::MessageIcon::Information));
  return true;
}

bool HostWindow::InDeletedItems(const store::Folder& folder) {
  const std::string deleted = store_.GetDefaultFolder(store::kFolderDeletedItems).EntryID();
  std::set<std::string> seen;  // a damaged store must not make the walk run away
  // Walks up from the parent, so the folder itself is not tested: for Deleted Items/A/B and the
  // folder B it visits A, then Deleted Items, and returns true. An entry id met a second time
  // fails the insert and ends the walk.
  for (auto up = folder.Parent(); up && seen.insert(up->EntryID()).second; up = up->Parent()) {
    if (up->EntryID() == deleted) return true;
  }
  return false;
}

void HostWindow::RenameFolder() {
  auto folder = SelectedFolder();
  // The parent is checked before the default-folder question, so a command on the root ends
  // without a message.
  if (!folder || !folder->Parent()) return;  // the root keeps its name
  if (RefuseDefaultFolder(*folder, tr("\"%1\" is a default folder: it keeps its name."))) return;
  const auto name = dialogs_.AskFolderName(this, QString::fromStdString(folder->Name()));
  if (!name) return;
  try {
    folder->SetName(name->toStdString());
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder cannot be renamed \"%1\".").arg(*name), e);
  }
  // Runs after a failed rename as well, so the tree shows what the store really holds.
  Refresh();
}

void HostWindow::DeleteFolder() {
  auto folder = SelectedFolder();
  if (!folder || !folder->Parent()) return;
  if (RefuseDefaultFolder(*folder, tr("\"%1\" is a default folder: it cannot be deleted."))) return;
  // The name and the parent's id are copied now because both are needed after the deletion: the
  // name for the error text, the id to select the parent.
  const QString name = QString::fromStdString(folder->Name());
  std::string parent;
  bool forGood = false;
  try {
    parent = folder->Parent()->EntryID();
    // Below Deleted Items a folder goes for good, and the question says so.
    forGood = InDeletedItems(*folder);
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder cannot be read."), e);
    return;
  }
  const common::ui::MessageRequest question =
      forGood ? Box("DeleteFolderForGood",
                    tr("The folder \"%1\" and everything in it will be deleted for good. Do you want to go on?")
                        .arg(name),
                    common::ui::MessageIcon::Warning, common::ui::MessageButtons::YesNo, common::ui::MessageAnswer::No)
              : Box("DeleteFolder",
                    tr("Are you sure you want to delete the folder \"%1\" and move all of its contents "
                       "into the Deleted Items folder?")
                        .arg(name),
                    common::ui::MessageIcon::Question, common::ui::MessageButtons::YesNo,
                    common::ui::MessageAnswer::No);
  // An answer other than Yes leaves the folder alone, and No is the default in both questions, so
  // a stray Enter deletes nothing.
  if (messages_.ask(this, question) != common::ui::MessageAnswer::Yes) return;
  try {
    folder->Delete();
  } catch (const std::exception& e) {
    ShowStoreError(tr("The folder \"%1\" cannot be deleted.").arg(name), e);
  }
  Refresh();
  // Comes after the refresh, which rebuilds the tree without the deleted folder; the parent is the
  // nearest place that remains.
  tree_->Select(parent);
}

void HostWindow::ShowAddins() { dialogs_.ShowAddins(this, statuses_); }

}  // namespace korvel::host
