// SPDX-License-Identifier: Apache-2.0
#pragma once
// A list of users with a box of the users not yet listed, Add and Remove (and, where asked
// for, Add all): the members of a group, the exception users. Added users go to the end of the
// list; removed ones go back to the end of the box.
//
// Thread rule: UI thread only.
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <set>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/entry_combo_box.h"

namespace korvel::console {

class UserListEditor final : public QWidget {
  Q_OBJECT

 public:
  // Object names and texts of the controls; an empty addAllName means no Add all button.
  struct Controls {
    QString boxLabel;  // with its Alt key, e.g. "&Users:"
    QString listLabel;
    QString listColumn;
    QString addName;
    QString removeName;
    QString addAllName;
  };

  UserListEditor(const Controls& controls, QWidget* parent);

  // Lists the users of listed (in id order) and offers every other user of all.
  void Fill(const common::IdNameMap& listed, const common::IdNameMap& all);
  std::set<std::int32_t> Listed() const;

  CMyComboBox* box() const { return box_; }
  QTreeWidget* list() const { return list_; }

 signals:
  void changed();

 private:
  void Add();
  void AddAll();
  void Remove();
  void UpdateButtons();

  ImageList images_;
  CMyComboBox* box_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* addAll_ = nullptr;
};

}  // namespace korvel::console
