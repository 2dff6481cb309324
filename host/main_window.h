// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window of KorvelHost: the add-ins' ribbon on top, the folder tree beside the item
// list of the selected folder, the menu bar and tool bars drawn from the command bars
// (command_bar_view.h), and a status bar.
//
// The host's own commands are buttons of the command bars, so that add-ins see and extend the
// same menus: File (Import File..., Export Item..., Open Item, Delete, Exit), Folder (New
// Folder..., Rename Folder..., Delete Folder) and Tools (Add-ins...; the id kToolsMenuId).
// Files dropped on the list go into the selected folder, on a folder of the tree into that one.
//
// The window reads the store on the UI thread's handle and looks every half second whether any
// handle changed it (Store::ChangeCounter), so that items a synchronisation run writes on its
// own thread show up.
//
// Store failures of a command are shown in a box (object name "StoreError"); nothing is lost.
//
// Thread rule: UI thread only.
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/message_boxes.h"
#include "host/host_application.h"
#include "host/host_dialogs.h"
#include "platform/store/store.h"

class QTableView;

namespace korvel::host {

class CommandBarView;
class FolderTree;
class ItemListModel;
class ItemListView;
class RibbonView;

class HostWindow final : public QMainWindow {
  Q_OBJECT

 public:
  HostWindow(HostApplication& application, platform::store::Store store, common::ui::MessageBoxes& messages,
             HostDialogs& dialogs, QWidget* parent = nullptr);
  ~HostWindow() override;

  // --- Commands (the menus call them; so do tests) ---------------------------------------
  void ImportChosenFiles();
  // Imports the files into the folder (empty: the selected one); reports what failed.
  void ImportFiles(const std::string& folderEntryId, const QStringList& paths);
  void ExportSelectedItem();
  void OpenSelectedItem();
  void DeleteSelectedItems();
  void NewFolder();
  void RenameFolder();
  void DeleteFolder();
  void ShowAddins();
  // Reads the store again when any handle changed it since the last look.
  void Refresh(bool force = false);

  // The add-ins' state for Tools > Add-ins (set by the shell after loading them).
  void SetAddinStatuses(std::vector<AddinStatus> statuses) { statuses_ = std::move(statuses); }

  FolderTree* folderTree() const { return tree_; }
  QTableView* itemList() const;
  ItemListModel* itemModel() const { return model_; }
  RibbonView* ribbon() const { return ribbon_; }
  CommandBarView* commandBarView() const { return barView_.get(); }
  platform::store::Store& store() { return store_; }
  // Entry ids of the selected items, in list order.
  std::vector<std::string> SelectedItems() const;

 signals:
  // The window is about to close: add-ins are disconnected before it goes.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Command;
  void BuildMenus();
  void AddCommand(platform::host::CommandBarControls& controls, int id, const char* caption,
                  std::function<void()> run, bool beginGroup = false);
  void OnFolderChanged();
  std::optional<platform::store::Folder> SelectedFolder();
  void ShowStoreError(const QString& what, const std::exception& error);
  // A default folder keeps its name and place: true, with the refusal (%1 its name) shown.
  bool RefuseDefaultFolder(const platform::store::Folder& folder, const QString& refusal);
  // Whether the folder is somewhere below Deleted Items.
  bool InDeletedItems(const platform::store::Folder& folder);
  void Status(const QString& text);

  HostApplication& application_;
  platform::store::Store store_;
  common::ui::MessageBoxes& messages_;
  HostDialogs& dialogs_;
  RibbonView* ribbon_ = nullptr;
  FolderTree* tree_ = nullptr;
  ItemListView* list_ = nullptr;
  ItemListModel* model_ = nullptr;
  std::unique_ptr<CommandBarView> barView_;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<AddinStatus> statuses_;
  QTimer watch_;
  std::uint64_t seenChanges_ = 0;
  QTemporaryDir openedFiles_;
  bool closed_ = false;
};

}  // namespace korvel::host
