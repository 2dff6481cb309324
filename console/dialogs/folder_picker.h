// SPDX-License-Identifier: Apache-2.0
#pragma once
// The folder dialog's parent picker: a drop-down list of folders drawn as an indented tree, each
// with its type image. Each entry carries the folder's id (any 32-bit value, kept exactly) and a
// key that names it as a parent for later entries; the closed box shows the chosen folder
// without indentation, the open list indents each level by 20 pixels.
//
// Thread rule: UI thread only.
#include <QComboBox>
#include <QString>

#include <cstdint>

#include "console/dialogs/entry_combo_box.h"

namespace korvel::console {

class CMyComboBoxTree final : public QComboBox {
 public:
  static constexpr int kIndentPerLevel = 20;
  static constexpr int kEntryHeight = 18;

  explicit CMyComboBoxTree(QWidget* parent = nullptr);

  // The images entries name; the dialog keeps it alive as long as the box.
  void SetImageList(const ImageList* images) { images_ = images; }

  // Adds a folder under the entry with parentKey (-1: a root, at the end), directly after the
  // parent's last descendant, and returns the new entry's key. The key stays the same when
  // entries are added before it. A parentKey that names no entry adds a root.
  int AddItem(int parentKey, int image, const QString& text, std::int32_t folderId);

  // The folder id of the entry at index; 0 outside the list.
  std::int32_t FolderIdAt(int index) const;
  // The depth of the entry at index (0 for a root); -1 outside the list.
  int DepthAt(int index) const;
  // The index of the first entry with that folder id; -1 none.
  int FindFolder(std::int32_t folderId) const;
  // The index of the entry with that key; -1 none.
  int IndexOfKey(int key) const;

  void showPopup() override;

 private:
  const ImageList* images_ = nullptr;
  int nextKey_ = 0;
};

}  // namespace korvel::console
