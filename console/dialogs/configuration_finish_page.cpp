// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/configuration_finish_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include "common/admin_log.h"
#include "common/settings/server_ini_file.h"
#include "common/settings/server_tls_files.h"
#include "console/dialogs/configuration_apply.h"
#include "console/dialogs/import_progress.h"
#include "console/dialogs/server_stop_wait.h"
#include "console/dialogs/shared_files_setup.h"
#include "console/dialogs/user_importer.h"

namespace korvel::console {

namespace {

// The bar counts from 0 to 1000. It stands at 200 from construction and goes to 500 once settings,
// database and server files are handled; the account import is given the range 500 to 1000.
// Without accounts Finish takes it straight from 500 to 1000, and a failure at any step also ends
// at 1000.
constexpr int kBarRange = 1000;
constexpr int kBarAtStart = 200;
constexpr int kBarConfigured = 500;
// Begin runs from the event loop after this delay, not inside initializePage, so that the wizard
// can show the page before the work starts.
constexpr int kStartDelayMilliseconds = 100;

}  // namespace

// The choices are kept by reference and first read in ServerStopped: the page is built together
// with the others, before the person has chosen anything.
CPage7::CPage7(ConsoleContext& context, const ConfigurationChoices& choices, DialogMessages& messages,
               QWidget* parent)
    : QWizardPage(parent), context_(context), choices_(choices), messages_(messages) {
  setObjectName(QStringLiteral("434"));
  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("1067"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("1042"));
  status_->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("1041"));
  bar_->setRange(0, kBarRange);
  bar_->setValue(kBarAtStart);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(bar_);
  layout->addWidget(status_);
  layout->addStretch(1);
  stopWait_ = new ServerStopWait(context_.server, this);
  connect(stopWait_, &ServerStopWait::finished, this, [this](bool stopped) { ServerStopped(stopped); });
}

// Defined here because the header only forward-declares UserImporter, and destroying the
// unique_ptr needs the complete type.
CPage7::~CPage7() = default;

void CPage7::SetStopLimit(std::chrono::milliseconds limit) { stopWait_->SetLimit(limit); }

// The entry point of the whole run, called by QWizard when the page is reached. started_ makes it
// a one-time step: a second call would stop the server and apply the choices again.
void CPage7::initializePage() {
  if (started_) return;
  started_ = true;
  wizard()->button(QWizard::CancelButton)->setEnabled(false);
  QTimer::singleShot(kStartDelayMilliseconds, this, &CPage7::Begin);
}

void CPage7::Begin() {
  status_->setText(tr("Initializing database..."));
  stopWait_->Start();
}

// Continues the run when the wait for the server has ended. Nothing is written unless the server
// stopped. Every way out goes through Finish, either directly or, when accounts are imported,
// later through ImportEnded.
void CPage7::ServerStopped(bool stopped) {
  if (!stopped) {
    const QString text = tr("Unable to Stop the Korvel Service!");
    messages_.Warning(QStringLiteral("serverNotStoppedMessage"), text);
    Finish(false, text);
    return;
  }
  ConfigurationApply apply(choices_, messages_, [this](const QString& text) { status_->setText(text); });
  if (!apply.Run()) {
    Finish(false, apply.ErrorText());
    return;
  }
  // Set before the remaining steps, because from here the settings file is written: a failed
  // certificate or shared-files step still lets the server start when the wizard closes. Only a
  // failed connection for the import takes it back.
  restart_ = true;
  const bool sqlite = choices_.databaseType == platform::db::kDatabaseTypeSqlite;
  // Uses the database that the settings file now names; for PostgreSQL there is no database file,
  // so the path is empty.
  PrepareServerFiles(sqlite ? apply.Database() : std::string());
  bar_->setValue(kBarConfigured);
  if (choices_.accounts.empty()) {
    Finish(true, {});
    return;
  }
  status_->setText(tr("Importing users..."));
  common::ServerIniFile ini;
  common::DatabaseSettings settings;
  // The import connects with the settings read back from the file, not with choices_, so it uses
  // what was really written. A result of 0 from the read skips the connection attempt; the message
  // is then the file's own, unless the connection object has a text.
  if (ini.ReadDatabaseSettings(settings) == 0 ||
      importDb_.Connect(settings.databaseType, settings.database, settings.loginMode, settings.source, settings.user,
                        settings.password) != common::kDbSuccess) {
    // The configuration stays written; the server stays stopped.
    restart_ = false;
    const std::string reason = importDb_.GetErrorMessage();
    Finish(false, QString::fromStdString(reason.empty() ? ini.TakeErrorText() : reason));
    return;
  }
  // The importer works on importDb_, and both are members because the import goes on after this
  // function has returned.
  importer_ = std::make_unique<UserImporter>(importDb_, choices_.accounts, choices_.accountPassword);
  progress_ = new ImportProgress(*importer_, bar_, status_, kBarConfigured, kBarRange, this);
  connect(progress_, &ImportProgress::finished, this, &CPage7::ImportEnded);
  progress_->Start();
}

// The two steps are independent: each failure is logged and shown, and the run continues with the
// next step.
void CPage7::PrepareServerFiles(const std::string& sqlitePath) {
  const auto warn = [this](const char* objectName, const std::string& text) {
    common::AdminLog::Instance().Write(text);
    messages_.Warning(QString::fromLatin1(objectName), QString::fromStdString(text));
  };
  // The server listens on its TLS port too unless told otherwise: without a certificate it
  // would not start.
  common::ServerTlsFiles tls;
  bool created = false;
  std::string error;
  if (!common::MakeMissingServerCertificate(common::ServerIniFile().Path(), tls, created, error)) {
    warn("certificateFailedMessage", "The certificate of the server's secure port could not be made: " + error);
  }
  // After the certificate, so that its files get their modes and group too.
  error.clear();
  if (!SetUpSharedFilesOfNewInstallation(sqlitePath, error)) warn("sharedFilesMessage", error);
}

// The end of the import counts as success here, whatever became of single accounts. The connection
// is closed before the page reports its end.
void CPage7::ImportEnded() {
  importDb_.DisConnect();
  Finish(true, {});
}

// The single end of a run. ended_ must be set before completeChanged is emitted, because QWizard
// answers that signal by asking isComplete, and Finish would otherwise stay disabled. Failure also
// completes the page, since Cancel is disabled and Finish is the way to close the wizard.
void CPage7::Finish(bool succeeded, const QString& statusText) {
  bar_->setValue(kBarRange);
  succeeded_ = succeeded;
  if (succeeded) {
    heading_->setText(tr("Korvel has been configured successfully..."));
    status_->setText(tr("Click Finish to close this wizard."));
  } else {
    heading_->setText(tr("Korvel configuration failed."));
    status_->setText(statusText);
  }
  ended_ = true;
  emit completeChanged();
}

}  // namespace korvel::console
