// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/import_users_wizard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "console/dialogs/account_pages.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/desktop_opener.h"
#include "console/dialogs/import_progress.h"
#include "console/dialogs/user_importer.h"

namespace korvel::console {

namespace {

// Leads the user through three pages: the accounts, the kind of password and the import. The
// import page holds references to the first two and reads their choices only in Begin, when they
// can no longer change. It starts by itself once shown: initializePage sets off a short timer,
// Begin hands a UserImporter to ImportProgress, and Ended completes the page so that Finish
// becomes available. started_ and done_ mark these stages.
constexpr int kBarRange = 1000;
constexpr int kStartDelayMilliseconds = 100;
const char kCaption[] = "User Import Wizard";

}  // namespace

CImportPage3::CImportPage3(ConsoleContext& context, AccountChoicePage& accounts, PasswordKindPage& passwords,
                           QWidget* parent)
    : QWizardPage(parent), context_(context), accounts_(accounts), passwords_(passwords) {
  setObjectName(QStringLiteral("431"));
  heading_ = new QLabel(tr("Importing Local User to Korvel Server...."), this);
  heading_->setObjectName(QStringLiteral("1067"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("1042"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("1041"));
  bar_->setRange(0, kBarRange);
  bar_->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(status_);
  layout->addWidget(bar_);
  layout->addStretch(1);
}

// Defined here because the header only declares UserImporter, and the unique_ptr needs the full
// type to delete it.
CImportPage3::~CImportPage3() = default;

void CImportPage3::initializePage() {
  // QWizard may call this again when the page is entered anew; the flag keeps a second import from
  // starting.
  if (started_) return;
  started_ = true;
  wizard()->button(QWizard::CancelButton)->setEnabled(false);
  // The delay returns control to the event loop, so the page can appear before the first names are
  // imported. The timer is bound to this page and does not fire once the page is gone.
  QTimer::singleShot(kStartDelayMilliseconds, this, &CImportPage3::Begin);
}

void CImportPage3::Begin() {
  importer_ = std::make_unique<UserImporter>(context_.state.Db(), accounts_.Checked(), passwords_.PasswordValue());
  // ImportProgress keeps a reference to the importer, so importer_ must not be replaced or reset
  // while steps are still running.
  progress_ = new ImportProgress(*importer_, bar_, status_, 0, kBarRange, this);
  connect(progress_, &ImportProgress::finished, this, &CImportPage3::Ended);
  progress_->Start();
}

void CImportPage3::Ended() {
  bar_->setValue(kBarRange);
  heading_->setText(tr("Importing Local User to Korvel Server.... "));
  // Must be set before the signal: QWizard answers completeChanged by asking isComplete(), which
  // returns done_.
  done_ = true;
  emit completeChanged();
}

CImportSheet::CImportSheet(ConsoleContext& context, QWidget* parent, LocalAccountList accounts)
    : QWizard(parent), messages_(context, this) {
  setObjectName(QStringLiteral("CImportSheet"));
  setWindowTitle(tr(kCaption));
  setWindowIcon(ConsoleIcon(ConsoleImage::User));
  setOptions(options() | QWizard::NoBackButtonOnLastPage | QWizard::HaveHelpButton);
  accounts_ = new AccountChoicePage(QStringLiteral("429"), tr("Select Local Users to be imported..."), true, this);
  passwords_ = new PasswordKindPage(QStringLiteral("430"), tr("&Leave all passwords blank"), messages_, this);
  import_ = new CImportPage3(context, *accounts_, *passwords_, this);
  for (QWizardPage* page : {static_cast<QWizardPage*>(accounts_), static_cast<QWizardPage*>(passwords_),
                            static_cast<QWizardPage*>(import_)}) {
    page->setTitle(tr(kCaption));
  }
  // Without a nextId() of their own the pages follow in ascending id, so the values of PageId fix
  // the order.
  setPage(kAccountsPage, accounts_);
  setPage(kPasswordsPage, passwords_);
  setPage(kImportPage, import_);
  accounts_->Fill(accounts);
  connect(this, &QWizard::helpRequested, this, [&context] {
    OpenHelpTopic(context.desktop, QStringLiteral("\\Korvel.CHM::/") + QString::fromLatin1(kHelpTopic));
  });
}

void CImportSheet::reject() {
  // Disabling the Cancel button is not enough, since Esc and the window's close button also end up
  // in reject().
  if (currentId() == kImportPage) return;  // the import is running or done: only Finish closes
  QWizard::reject();
}

}  // namespace korvel::console
