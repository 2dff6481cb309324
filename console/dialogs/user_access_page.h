// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Access page of the user dialog: the users and groups with which the user shares all his
// folders, each with a level, and the candidates that can be added (every other user and every
// group without a row).
//
// Saving writes the difference between the rows shown and the rows loaded, one write at a time;
// a failed write stops the save and is reported, and what was written by then counts as loaded,
// so that the next save writes only what is left. Rows the page could not show (a share with a
// user or group that no longer exists) are left as they are.
//
// Thread rule: UI thread only.
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/entry_combo_box.h"
#include "console/dialogs/holder_rows.h"

namespace korvel::console {

class CEditUserAccess final : public QWidget {
  Q_OBJECT

 public:
  // Images of the page's list and box.
  enum Image { kUserImage = 0, kGroupImage = 1 };

  CEditUserAccess(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  // Reads the user's shares and the candidates; false (after a message) when they cannot be
  // read.
  bool Load(std::int32_t userId);
  bool IsModified() const;
  // Writes the difference; false after a failed write (reported).
  bool Save();

  CMyComboBox* holderBox() const { return holders_; }

 signals:
  void changed();

 private:
  void OnAdd();
  void OnRemove();
  void OnSelectionChanged();
  void OnLevelChanged(int index);
  void UpdateButtons();
  // The rows shown, by (target id, target type 1 user / 2 group).
  common::UserShareMap CurrentShares() const;

  ConsoleContext& context_;
  DialogMessages& messages_;
  ImageList images_;
  CMyComboBox* holders_ = nullptr;  // "1013"
  QComboBox* level_ = nullptr;      // "1019"
  QPushButton* add_ = nullptr;      // "1016"
  QPushButton* remove_ = nullptr;   // "1018"
  QTreeWidget* list_ = nullptr;     // "1010"

  std::int32_t userId_ = 0;
  common::UserShareMap loaded_;  // the shares shown when loaded, as written since
};

}  // namespace korvel::console
