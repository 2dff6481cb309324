// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSettingSheet ("Settings"): the add-in's settings in five pages, in this order: Folders
// (CWizFolder), Synchronization, Connection, Logging, About. A page is filled when it is first
// shown; a change on a page enables Apply; OK and Apply apply every page shown so far, in order,
// and stop at the first that fails, which is brought forward while the sheet stays open. Cancel,
// Escape and the close box discard. Help opens the current page's topic.
//
// Thread rule: UI thread only. Open it through AddinLauncher::SettingsSheet (the add-in's
// Settings command: ShowSettingsSheet in addin_commands.h).
#include <QDialog>

#include <vector>

#include "addin/ui/addin_ui_context.h"
#include "addin/ui/sheet_page.h"

class QPushButton;
class QTabWidget;

namespace korvel::addin::ui {

class CSettingSheet final : public QDialog {
 public:
  CSettingSheet(AddinUiContext& context, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  // The page of a tab, by the order above.
  SheetPage* page(int index) const;

 protected:
  void accept() override;

 private:
  // Applies the shown pages; false when one failed (it is shown then).
  bool ApplyShownPages();
  void OnApply();
  void OnHelp();

  AddinUiContext& context_;
  QTabWidget* tabs_ = nullptr;
  std::vector<SheetPage*> pages_;
  QPushButton* apply_ = nullptr;
};

}  // namespace korvel::addin::ui
