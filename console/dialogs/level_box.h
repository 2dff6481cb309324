// SPDX-License-Identifier: Apache-2.0
#pragma once
// The controls with which the Access page of the user dialog and the folder dialog give users
// and groups a level: the box of candidates, the level box (the five levels, "Read" chosen),
// Add, the list of rows with their levels and Remove.
#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "console/dialogs/entry_combo_box.h"

namespace korvel::console {

struct LevelPicker {
  CMyComboBox* holders = nullptr;
  QComboBox* level = nullptr;
  QPushButton* add = nullptr;
  QTreeWidget* list = nullptr;
  QPushButton* remove = nullptr;
};

struct LevelPickerNames {
  QString level{};
  QString add{};
  QString list{};
  QString remove{};
  int nameWidth = 100;  // of the list's first column
  QAbstractItemView::SelectionMode selection = QAbstractItemView::ExtendedSelection;
  QString listLabel{};  // with its Alt key; empty: none
};

// Makes the controls on parent and adds them to layout; the candidate box is "1013".
LevelPicker MakeLevelPicker(QWidget* parent, QBoxLayout* layout, const ImageList& images,
                            const LevelPickerNames& names);

QComboBox* MakeLevelBox(QWidget* parent, const QString& objectName);

// Shows the level of a row in the box, without telling the box's listeners; a level the console
// does not offer leaves the box blank.
void ShowRowLevel(QComboBox& box, const QTreeWidgetItem& row);

}  // namespace korvel::console
