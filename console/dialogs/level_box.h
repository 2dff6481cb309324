#pragma once
// The access-level drop-down list of the rights and shares lists: the five levels, "Read"
// chosen.
#include <QComboBox>
#include <QTreeWidgetItem>

namespace korvel::console {

QComboBox* MakeLevelBox(QWidget* parent, const QString& objectName);

// Shows the level of a row in the box, without telling the box's listeners; a level the console
// does not offer leaves the box blank.
void ShowRowLevel(QComboBox& box, const QTreeWidgetItem& row);

}  // namespace korvel::console
