// SPDX-License-Identifier: Apache-2.0
#pragma once
// The folder dialog: a public folder (owner -1) or a user's personal folder, new (id -1) or
// existing: its name, its type (chosen once, when it is made), its parent, whether it takes the
// rights of its parent, and the rights users and groups hold on it. OK saves and closes; the
// tree is told (folder added or changed, with the change kind it handles).
//
// Saving writes the folder row, then the rights (folder_rights.h). A failed right write is
// reported and the dialog stays open on the saved folder, so that the next OK writes what is
// left. The owner's own right on his folder is never listed and never written here.
//
// Thread rule: UI thread only. The launcher makes it, calls Load() and runs it modally when
// Load() succeeded; tests show it instead.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/console_dialog.h"
#include "console/dialogs/entry_combo_box.h"
#include "console/dialogs/folder_picker.h"
#include "console/dialogs/holder_rows.h"

namespace korvel::console {

class CNewPublicFolder final : public ConsoleDialog {
 public:
  // Images of the list and the boxes: 0 user, 1 group, 2 folder, 3 to 8 the folder types 0 to
  // 5, 9 a user's and 10 a group's right taken from the parent.
  enum Image { kUserImage = 0, kGroupImage = 1, kFolderImage = 2, kFirstTypeImage = 3, kInheritedUserImage = 9,
               kInheritedGroupImage = 10 };

  // ownerUserId -1: a public folder; folderId -1: a new folder (its parent is the selected
  // folder of the console state, when it can be one).
  CNewPublicFolder(ConsoleContext& context, std::int32_t ownerUserId, std::int32_t folderId,
                   QWidget* parent = nullptr);

  // Reads the folder, its rights, the users and groups and the possible parents; false (after
  // a message) when the dialog cannot open.
  bool Load();
  QString HelpTopic() const override;

 protected:
  bool IsModified() const override;
  bool Save() override;

 private:
  bool IsNewFolder() const { return folderId_ <= 0; }
  bool IsPublic() const { return owner_ < 0; }
  // The rights read, without the owner's own, keyed by holder and kind (0 user, 1 group).
  common::FolderAccessMap Listed(const common::FolderAccessMap& read) const;
  // The folder's rights now; false after a failed read.
  bool ReadRights(common::FolderAccessMap& rights);
  bool LoadRights();
  bool FillCandidates();
  bool FillParents(std::int32_t parentToSelect);
  bool AddChildren(int parentKey, std::int32_t folderId, int depth, std::set<std::int32_t>& visited);
  // The rights the chosen parent gives the folder (without the owner's); false after a failed
  // read.
  bool ReadInherited(common::FolderAccessMap& inherited);
  bool SaveRights(bool inherit);
  void ShowRight(const common::FolderAccessEntry& entry, bool inherited);

  void OnAdd();
  void OnRemove();
  void OnSelectionChanged();
  void OnLevelChanged(int index);
  void OnParentChanged();
  void OnInheritClicked(bool checked);
  void UpdateButtons();
  void UpdateOk();

  // What the rows show, sorted, to tell whether they changed.
  using RowState = std::tuple<std::int32_t, int, std::int32_t>;  // id, image, level
  std::vector<RowState> RowStates() const;
  std::int32_t ChosenParent() const;
  std::int32_t ChosenType() const;

  std::int32_t owner_;
  std::int32_t folderId_;
  ImageList images_;
  ImageList parentImages_;
  QLineEdit* name_ = nullptr;          // "1000"
  CMyComboBox* type_ = nullptr;        // "1016"
  CMyComboBoxTree* parent_ = nullptr;  // "1017"
  QComboBox* level_ = nullptr;         // "1018"
  CMyComboBox* holders_ = nullptr;     // "1013"
  QTreeWidget* list_ = nullptr;        // "1020"
  QPushButton* add_ = nullptr;         // "1014"
  QPushButton* remove_ = nullptr;      // "1015"
  QCheckBox* inherit_ = nullptr;       // "1021"

  std::string loadedName_;
  std::int32_t loadedType_ = -1;
  std::int32_t parentAtOpening_ = -1;  // -1: none (top level)
  bool loadedInherit_ = false;
  common::FolderAccessMap loaded_;  // the rights listed when loaded (without the owner's)
  std::vector<RowState> loadedRows_;
  bool rightsPending_ = false;  // a right write failed: the rows are still to be saved
};

}  // namespace korvel::console
