// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/configuration_wizard.h"

#include "common/admin_log.h"
#include "console/dialogs/account_pages.h"
#include "console/dialogs/configuration_finish_page.h"
#include "console/dialogs/configuration_pages.h"
#include "console/dialogs/console_icons.h"

namespace korvel::console {

// Pages 1 to 4 write into the shared choices_ themselves, and page 7 reads it at the end. The
// account and password pages do not get it; validateCurrentPage copies their answers. The pages
// hold references to this object's members, so they must not be used beyond its lifetime.
CInit::CInit(ConsoleContext& context, QWidget* parent, LocalAccountList accounts)
    : QWizard(parent), context_(context), messages_(context, this) {
  setObjectName(QStringLiteral("CInit"));
  setWindowTitle(tr("Korvel Configuration"));
  setWindowIcon(ConsoleIcon(ConsoleImage::Server));
  setOptions(options() | QWizard::NoBackButtonOnLastPage | QWizard::HaveHelpButton);
  page1_ = new CPage1(choices_, this);
  page2_ = new CPage2(choices_, picker_, this);
  page3_ = new CPage3(choices_, messages_, this);
  page4_ = new CPage4(choices_, picker_, this);
  page5_ = new AccountChoicePage(QStringLiteral("432"), {}, false, this);
  page6_ = new PasswordKindPage(QStringLiteral("433"), tr("&Leave the passwords blank"), messages_, this);
  page7_ = new CPage7(context, choices_, messages_, this);
  const std::pair<int, QWizardPage*> pages[] = {{kEnginePage, page1_},   {kFilePage, page2_},     {kServerPage, page3_},
                                                {kItemsPage, page4_},    {kAccountsPage, page5_}, {kPasswordsPage, page6_},
                                                {kApplyPage, page7_}};
  for (const auto& [id, page] : pages) {
    page->setTitle(tr("Korvel Server Configuration Wizard"));
    setPage(id, page);
  }
  setStartId(kEnginePage);
  page5_->Fill(accounts);
  connect(this, &QWizard::helpRequested, this, [this] {
    OpenHelpTopic(context_.desktop, QStringLiteral("\\Korvel.CHM::/") + QString::fromLatin1(kHelpTopic));
  });
}

void CInit::SetStopLimit(std::chrono::milliseconds limit) { page7_->SetStopLimit(limit); }

// QWizard can ask this before Next is pressed, so the branches read the pages' widgets and not
// choices_, which is filled only on Next. SQLite without accounts runs 1, 2, 4, 5, 7; PostgreSQL
// with accounts runs 1, 3, 4, 5, 6, 7. The result -1 says that no page follows.
int CInit::nextId() const {
  switch (currentId()) {
    case kEnginePage: return page1_->Sqlite() ? kFilePage : kServerPage;
    case kFilePage:
    case kServerPage: return kItemsPage;
    case kItemsPage: return kAccountsPage;
    case kAccountsPage: return page5_->AnyChecked() ? kPasswordsPage : kApplyPage;
    case kPasswordsPage: return kApplyPage;
    default: return -1;
  }
}

// The base class runs the page's own validatePage first, and currentId is still the page being
// left.
bool CInit::validateCurrentPage() {
  if (!QWizard::validateCurrentPage()) return false;
  if (currentId() == kAccountsPage) {
    choices_.accounts = page5_->Checked();
    // The password page is skipped when no account is checked, so a value from an earlier pass
    // through it must not remain.
    choices_.accountPassword.clear();
  } else if (currentId() == kPasswordsPage) {
    choices_.accountPassword = page6_->PasswordValue();
  }
  return true;
}

// Escape and the window's close button arrive here as well as Cancel, so disabling the Cancel
// button alone would not keep the window open during the last page.
void CInit::reject() {
  switch (currentId()) {
    case kApplyPage:
      return;  // the configuration runs or ran: only Finish closes
    case kAccountsPage:
    case kPasswordsPage:
      QWizard::reject();
      return;
    default:
      if (messages_.AskYesNo(QStringLiteral("cancelWizardQuestion"),
                             tr("Would you like to cancel the Korvel Server Configuration Wizard?   \n\nIf yes, this "
                                "wizard will be launched automatically next time you start Korvel Administrator."),
                             common::ui::MessageAnswer::No)) {
        QWizard::reject();
      }
  }
}

// Accepting and rejecting both end here. The result alone does not decide about the server,
// because Finish also closes the wizard after a failed run; RestartServer tells the two apart. A
// failed start is logged and shown while the wizard is still open, and then it closes with the
// same result.
void CInit::done(int result) {
  if (result == Accepted && page7_->RestartServer()) {
    std::string error;
    if (!context_.server.RequestStart(error)) {
      common::AdminLog::Instance().Write("The Korvel Service could not be started: " + error);
      messages_.Warning(QStringLiteral("serverNotStartedMessage"),
                        tr("The Korvel Service could not be started: %1").arg(QString::fromStdString(error)));
    }
  }
  QWizard::done(result);
}

}  // namespace korvel::console
