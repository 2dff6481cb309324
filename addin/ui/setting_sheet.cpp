// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/setting_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "addin/ui/about_page.h"
#include "addin/ui/addin_texts.h"
#include "addin/ui/folder_page.h"
#include "addin/ui/setting_connection_page.h"
#include "addin/ui/setting_logging_page.h"
#include "addin/ui/setting_update_page.h"

namespace korvel::addin::ui {

// Hosts the settings pages in tabs and drives their life cycle. Showing a tab fills its page
// through EnsureInitialised, a page's changed signal enables Apply, and OK and Apply both run
// ApplyShownPages over pages_. That vector fixes the tab order and the order of applying, and
// page() looks pages up in it by tab index.
CSettingSheet::CSettingSheet(AddinUiContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setObjectName(QStringLiteral("settingSheet"));
  setWindowTitle(QString::fromUtf8(text::kSettingsTitle));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  tabs_->setUsesScrollButtons(false);  // every tab shown: the sheet is as wide as they need
  auto* folders = new CWizFolder(context_, tabs_);
  auto* connection = new CSettingConnection(context_, tabs_);
  // The folder page's apply keeps the connection first, so that it logs in with what was typed.
  folders->SetBeforeApply([connection] { return !connection->initialised() || connection->Apply(); });
  pages_ = {folders, new CSettingUpdate(context_, tabs_), connection, new CSettingLogging(context_, tabs_),
            new CAbout(tabs_)};
  // Matched to pages_ by index, so a page added or moved there needs the same change here.
  const char* titles[] = {"Folders", "Synchronization", "Connection", "Logging", "About"};
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    tabs_->addTab(pages_[i], QString::fromUtf8(titles[i]));
    connect(pages_[i], &SheetPage::changed, this, [this] { apply_->setEnabled(true); });
    // Goes to reject, so a page that asks to close does not cause the others to be applied.
    connect(pages_[i], &SheetPage::closeRequested, this, &QDialog::reject);
  }
  layout->addWidget(tabs_, 1);

  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  apply_ = buttons->button(QDialogButtonBox::Apply);
  apply_->setObjectName(QStringLiteral("12321"));
  apply_->setEnabled(false);
  buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("9"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  // accept is virtual, so OK reaches the override below and closes the sheet only when the pages
  // could be applied.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, &CSettingSheet::OnApply);
  connect(buttons, &QDialogButtonBox::helpRequested, this, &CSettingSheet::OnHelp);
  layout->addWidget(buttons);

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (SheetPage* shown = page(index)) shown->EnsureInitialised();
  });
  tabs_->setCurrentIndex(0);
  // The first tab became current while the tabs were being added, before currentChanged was
  // connected, and selecting index 0 again raises no signal. The first page is therefore filled by
  // hand.
  pages_[0]->EnsureInitialised();
}

// Gives null for an index outside pages_, such as the -1 that QTabWidget reports when no tab is
// current.
SheetPage* CSettingSheet::page(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < pages_.size() ? pages_[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

// Pages never shown are skipped, since their widgets hold no loaded settings. If the second page
// fails, what the first one applied stays applied, later pages are not tried, and the Apply button
// keeps its state because the line that disables it is not reached.
bool CSettingSheet::ApplyShownPages() {
  for (SheetPage* shown : pages_) {
    if (!shown->initialised()) continue;
    if (!shown->Apply()) {
      tabs_->setCurrentWidget(shown);
      return false;
    }
  }
  apply_->setEnabled(false);
  return true;
}

void CSettingSheet::accept() {
  if (ApplyShownPages()) QDialog::accept();
}

void CSettingSheet::OnApply() { ApplyShownPages(); }

void CSettingSheet::OnHelp() {
  if (SheetPage* shown = page(tabs_->currentIndex())) OpenHelpTopic(context_.desktop, shown->HelpTopic());
}

}  // namespace korvel::addin::ui
