// SPDX-License-Identifier: Apache-2.0
#pragma once
// A tab control that hosts the pages of a dialog: one page widget per tab; selecting a tab
// shows its page and hides the others. Pages are hidden, never destroyed, so that what a person
// typed on a page stays when he comes back to it. The pages become children of the sheet and go
// with the dialog that owns the sheet.
//
// Thread rule: UI thread only.
#include <QString>
#include <QTabWidget>

namespace korvel::console {

class CTabSheet final : public QTabWidget {
 public:
  // The most pages a dialog gives one sheet.
  static constexpr int kMaxPages = 16;

  explicit CTabSheet(QWidget* parent = nullptr);

  // Appends a page under its tab title; false (and nothing added) for a null page or when the
  // sheet already holds kMaxPages pages.
  bool AddPage(QWidget* page, const QString& title);

  // Shows the page at index; an index that names no page shows the first.
  void ShowAt(int index);
  void ShowFirst() { ShowAt(0); }

  // Brings a page forward, for instance the page whose field a failed save names.
  void SelectPage(int index);
};

}  // namespace korvel::console
