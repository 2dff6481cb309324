// SPDX-License-Identifier: Apache-2.0
#pragma once
// The lists of users and groups in the console's dialogs: report lists whose rows carry a
// holder's id, an image (which says user or group, own or inherited) and, where the list has a
// level column, the access level; and the candidate boxes (CMyComboBox) from which rows are
// added and to which removed rows go back. Users go to the top of a list or box, groups to the
// end.
//
// Thread rule: UI thread only.
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "console/dialogs/access_levels.h"
#include "console/dialogs/entry_combo_box.h"

namespace korvel::console {

// A user or group as the dialogs move it between a candidate box and a list.
struct Holder {
  std::int32_t id = 0;
  int image = 0;  // in the dialog's image list; says the kind
  QString name;
};

// A report list with the given columns (text and width), full-row selection and icons.
QTreeWidget* MakeHolderList(QWidget* parent, const QString& objectName, const QStringList& columns,
                            const std::vector<int>& widths, QAbstractItemView::SelectionMode selection);

// Adds a row at the top or at the end; with a level column the level shows in column 1.
QTreeWidgetItem* AddHolderRow(QTreeWidget& list, const ImageList& images, const Holder& holder, bool atTop);
void SetRowLevel(QTreeWidgetItem& row, std::int32_t level);
void SetRowImage(QTreeWidgetItem& row, const ImageList& images, int image);
Holder RowHolder(const QTreeWidgetItem& row);
std::int32_t RowLevel(const QTreeWidgetItem& row);
// The rows in list order.
std::vector<QTreeWidgetItem*> Rows(const QTreeWidget& list);
// The first row of that id and one of the images; null none.
QTreeWidgetItem* FindRow(const QTreeWidget& list, std::int32_t id, std::initializer_list<int> images);

// Moves the chosen candidate of box into list, at the top when it has userImage (pass -1 to
// put every row at the end), with level in a list with a level column; then chooses the box's
// first entry, and a list of one row selects it. Null when no candidate is chosen.
QTreeWidgetItem* MoveChosenCandidate(CMyComboBox& box, QTreeWidget& list, const ImageList& images, int userImage,
                                     std::optional<std::int32_t> level = std::nullopt);
// Puts the holders of rows back into box (those with userImage at the top, the others at the
// end), deletes the rows and chooses the box's first entry.
void ReturnRowsToCandidates(const QList<QTreeWidgetItem*>& rows, CMyComboBox& box, int userImage);

// Puts a holder into a candidate box: at the top, or at the end.
void AddCandidate(CMyComboBox& box, const Holder& holder, bool atTop);
// The holder of a candidate entry (id 0 and image -1 outside the box).
Holder CandidateAt(const CMyComboBox& box, int index);

}  // namespace korvel::console
