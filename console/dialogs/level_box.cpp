#include "console/dialogs/level_box.h"

#include <QSignalBlocker>

#include "common/names.h"
#include "console/dialogs/access_levels.h"
#include "console/dialogs/holder_rows.h"

namespace korvel::console {

QComboBox* MakeLevelBox(QWidget* parent, const QString& objectName) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  for (const auto& [level, text] : common::kAccessLevels) {
    box->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  box->setCurrentIndex(kDefaultAccessChoice);
  return box;
}

void ShowRowLevel(QComboBox& box, const QTreeWidgetItem& row) {
  const QSignalBlocker quiet(&box);
  box.setCurrentIndex(AccessChoiceIndex(RowLevel(row)));
}

}  // namespace korvel::console
