// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/config_wizard.h"

#include <QAbstractButton>
#include <QShowEvent>

#include "addin/ui/folder_page.h"
#include "addin/ui/wiz_pages.h"

namespace korvel::addin::ui {

// Assembles the wizard from its five pages, names its buttons and keeps the window large enough
// for the largest page. The folder step is built first, because the finish page takes a pointer to
// the folder page inside it. The page numbers come from PageId, and the current one also picks the
// help topic.
CMyWizardSheet::CMyWizardSheet(AddinUiContext& context, QWidget* parent) : QWizard(parent), context_(context) {
  setObjectName(QStringLiteral("configWizard"));
  setWindowTitle(QStringLiteral("Test Wizard"));
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::HaveHelpButton, true);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  auto* folderStep = new CWizFolderStep(context_, this);
  folders_ = folderStep->folders();
  setPage(kBegin, new CWizBegin(this));
  setPage(kServer, new CWizServer(context_, this));
  setPage(kUser, new CWizUser(context_, this));
  setPage(kFolder, folderStep);
  setPage(kFinish, new CWizFinish(context_, folders_, this));
  setStartId(kBegin);
  const std::pair<WizardButton, const char*> names[] = {
      {BackButton, "12323"}, {NextButton, "12324"}, {FinishButton, "12325"}, {CancelButton, "2"}, {HelpButton, "9"}};
  for (const auto& [which, name] : names) button(which)->setObjectName(QString::fromUtf8(name));
  connect(this, &QWizard::helpRequested, this, &CMyWizardSheet::OnHelp);
}

void CMyWizardSheet::showEvent(QShowEvent* event) {
  QWizard::showEvent(event);
  // Measured only once the window is shown, when a page is current and the frame around it has a
  // size.
  FitPages();
}

void CMyWizardSheet::FitPages() {
  if (currentPage() == nullptr) return;
  QSize largest;
  for (const int id : pageIds()) largest = largest.expandedTo(page(id)->minimumSizeHint());
  // Window minus current page is the room for buttons and margins: a 500x400 window with a 480x300
  // page adds 20x100, so a largest page of 520x310 needs 540x410.
  const QSize needed = largest + (size() - currentPage()->size());
  // expandedTo only grows a size, so showing the wizard again keeps a window the user has
  // enlarged.
  setMinimumSize(minimumSize().expandedTo(needed));
  if (width() < needed.width() || height() < needed.height()) resize(size().expandedTo(needed));
}

void CMyWizardSheet::OnHelp() {
  OpenHelpTopic(context_.desktop,
                currentId() == kFolder ? QStringLiteral("granting_access.html") : QStringLiteral("start_Client.html"));
}

}  // namespace korvel::addin::ui
