// SPDX-License-Identifier: Apache-2.0
#pragma once
// CWizFolder ("Folders"): the folders of the user's store in a tree with one tick each, the
// folders he shares. It is the wizard's folder page and the settings sheet's first page.
// "Select All" and "Unselect All" tick or untick every folder; "Access..." opens the folder
// access dialog for the selected folder once it is on the server (only when the add-in is
// configured).
//
// In the sheet, Apply (only when a tick changed) first applies the connection page (the hook
// given to SetBeforeApply), then logs in, and only when the login passed applies the ticks and
// merges them with the server; a failed login is shown and the sheet stays on the page. The
// wizard reads Ticks() at its end instead.
//
// Thread rule: UI thread only.
#include <functional>

#include "addin/ui/addin_ui_context.h"
#include "addin/ui/folder_shares.h"
#include "addin/ui/sheet_page.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvel::addin::ui {

// Data roles of the tree's items.
inline constexpr int kEntryIdRole = 0x0100 + 1;         // Qt::UserRole + 1: the folder's entry id
inline constexpr int kServerFolderIdRole = 0x0100 + 2;  // its server folder id (0 none)

class CWizFolder final : public SheetPage {
  Q_OBJECT

 public:
  CWizFolder(AddinUiContext& context, QWidget* parent = nullptr);

  // Runs before the page's own apply; false stops it (the sheet's connection page).
  void SetBeforeApply(std::function<bool()> beforeApply) { beforeApply_ = std::move(beforeApply); }

  bool Apply() override;
  QString HelpTopic() const override { return QStringLiteral("granting_access.html"); }

  // The tick of every folder shown.
  ShareTicks Ticks() const;
  bool modified() const { return modified_; }
  // Whether the store's folders could be read.
  bool loaded() const { return loaded_; }

 protected:
  void Initialise() override;

 private:
  void SetAllTicks(bool ticked);
  void OnItemChanged();
  void RefreshAccess();
  void OnAccess();

  AddinUiContext& context_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QPushButton* unselectAll_ = nullptr;
  QPushButton* access_ = nullptr;
  std::function<bool()> beforeApply_;
  bool modified_ = false;
  bool loaded_ = false;
};

}  // namespace korvel::addin::ui
