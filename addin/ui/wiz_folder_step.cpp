// SPDX-License-Identifier: Apache-2.0
#include <QVBoxLayout>

#include "addin/ui/folder_page.h"
#include "addin/ui/wiz_pages.h"

namespace korvel::addin::ui {

// Hosts the CWizFolder widget as a wizard page. The constructor only builds it, without margins;
// its EnsureInitialised call waits for initializePage, which QWizard runs each time the page is
// entered with Next.
CWizFolderStep::CWizFolderStep(AddinUiContext& context, QWidget* parent) : QWizardPage(parent) {
  setObjectName(QStringLiteral("folderStep"));
  setTitle(QString::fromUtf8(kWizardHeading));
  setSubTitle(QStringLiteral("Select which folders for share"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  folders_ = new CWizFolder(context, this);
  layout->addWidget(folders_);
}

void CWizFolderStep::initializePage() { folders_->EnsureInitialised(); }

}  // namespace korvel::addin::ui
