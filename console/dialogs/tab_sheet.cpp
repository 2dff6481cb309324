// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/tab_sheet.h"

namespace korvel::console {

// Adds pages to a tab widget up to a fixed number and switches between them. The two ways to
// switch differ for an index that names no page: ShowAt goes to the first page, while SelectPage
// leaves the current one in front.
CTabSheet::CTabSheet(QWidget* parent) : QTabWidget(parent) { setObjectName(QStringLiteral("1015")); }

bool CTabSheet::AddPage(QWidget* page, const QString& title) {
  if (page == nullptr || count() >= kMaxPages) return false;
  addTab(page, title);
  return true;
}

void CTabSheet::ShowAt(int index) { setCurrentIndex(index >= 0 && index < count() ? index : 0); }

void CTabSheet::SelectPage(int index) {
  if (index >= 0 && index < count() && index != currentIndex()) setCurrentIndex(index);
}

}  // namespace korvel::console
