// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/configuration_pages.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "common/paths.h"
#include "common/schema/cdb.h"

namespace korvel::console {

namespace {

// Where the PostgreSQL server of this machine listens for local connections (the only way the
// operating-system user can log in).
constexpr char kLocalPostgresSockets[] = "/var/run/postgresql";

// "/srv/items" becomes "/srv/items/", and a folder that already ends in a slash is unchanged. An
// empty text stays empty, as adding a slash would turn it into the root folder.
QString WithFinalSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

// The two buttons exclude each other because they share this page as parent. The choice reaches
// choices_ only in validatePage; until then the wizard asks Sqlite() to find the next page.
CPage1::CPage1(ConfigurationChoices& choices, QWidget* parent) : QWizardPage(parent), choices_(choices) {
  setObjectName(QStringLiteral("412"));
  sqlite_ = new QRadioButton(tr("&SQLite Database File"), this);
  sqlite_->setObjectName(QStringLiteral("1035"));
  sqlite_->setChecked(true);
  postgres_ = new QRadioButton(tr("&PostgreSQL Database"), this);
  postgres_->setObjectName(QStringLiteral("1036"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sqlite_);
  layout->addWidget(postgres_);
  layout->addStretch(1);
}

bool CPage1::Sqlite() const { return sqlite_->isChecked(); }

bool CPage1::validatePage() {
  choices_.databaseType = Sqlite() ? platform::db::kDatabaseTypeSqlite : platform::db::kDatabaseTypePostgres;
  return true;
}

// picker is a reference to the wizard's pointer, not a copy of it, so a picker set after
// construction is the one used on the next click.
CPage2::CPage2(ConfigurationChoices& choices, PathPicker*& picker, QWidget* parent)
    : QWizardPage(parent), choices_(choices), picker_(picker) {
  setObjectName(QStringLiteral("413"));
  path_ = new QLineEdit(QString::fromStdString(common::GetDataFolder() + "Korvel.db"), this);
  path_->setObjectName(QStringLiteral("1000"));
  // The path changes only through the browse button, so validatePage can take it over without
  // checking typed text.
  path_->setReadOnly(true);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(QStringLiteral("1016"));
  auto* row = new QHBoxLayout;
  row->addWidget(path_, 1);
  row->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addStretch(1);
  connect(browse_, &QPushButton::clicked, this, [this] {
    // The file dialog starts in the folder of the current path with a suggested name:
    // "/srv/a/Korvel.db" gives "/srv/a/Korvel Server.db".
    const QString start = QFileInfo(path_->text()).dir().filePath(QStringLiteral("Korvel Server.db"));
    const QString chosen = picker_->SaveFile(this, start, tr("DataBase File (*.db)"), QStringLiteral("db"));
    // An empty result means that nothing was chosen; the path shown before is kept.
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
}

bool CPage2::validatePage() {
  choices_.sqlitePath = path_->text().toStdString();
  return true;
}

CPage3::CPage3(ConfigurationChoices& choices, DialogMessages& messages, QWidget* parent)
    : QWizardPage(parent), choices_(choices), messages_(messages) {
  setObjectName(QStringLiteral("414"));
  QString source = QString::fromLatin1(kLocalPostgresSockets);
  // Without the local socket folder the machine's host name is offered instead. Either is only a
  // proposal that the person can edit.
  if (!QFileInfo(source).isDir()) source = QSysInfo::machineHostName();
  server_ = new QLineEdit(source, this);
  server_->setObjectName(QStringLiteral("1002"));
  systemLogin_ = new QRadioButton(tr("&Local Account Authentication"), this);
  systemLogin_->setObjectName(QStringLiteral("1022"));
  systemLogin_->setChecked(true);
  passwordLogin_ = new QRadioButton(tr("&PostgreSQL Authentication"), this);
  passwordLogin_->setObjectName(QStringLiteral("1023"));
  user_ = new QLineEdit(QStringLiteral("postgres"), this);
  // Object names such as "1000" and "1016" occur on several pages, so a lookup by name must start
  // from the page and not from the wizard.
  user_->setObjectName(QStringLiteral("1000"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("1001"));
  password_->setEchoMode(QLineEdit::Password);

  auto* grid = new QGridLayout(this);
  auto* serverLabel = new QLabel(tr("&Server:"), this);
  serverLabel->setBuddy(server_);
  grid->addWidget(serverLabel, 0, 0);
  grid->addWidget(server_, 0, 1);
  grid->addWidget(systemLogin_, 1, 0, 1, 2);
  grid->addWidget(passwordLogin_, 2, 0, 1, 2);
  auto* userLabel = new QLabel(tr("&User name:"), this);
  userLabel->setBuddy(user_);
  grid->addWidget(userLabel, 3, 0);
  grid->addWidget(user_, 3, 1);
  auto* passwordLabel = new QLabel(tr("&Password:"), this);
  passwordLabel->setBuddy(password_);
  grid->addWidget(passwordLabel, 4, 0);
  grid->addWidget(password_, 4, 1);
  grid->setRowStretch(5, 1);
  // One connection is enough: the buttons exclude each other, so this one toggles whichever of the
  // two is clicked. The direct call below sets the first state, because the button was checked
  // before the signal was connected.
  connect(systemLogin_, &QRadioButton::toggled, this, &CPage3::EnableLogin);
  EnableLogin();
}

// The fields are only disabled, not cleared, so their text is still there when the person switches
// back to the password login.
void CPage3::EnableLogin() {
  const bool withPassword = passwordLogin_->isChecked();
  user_->setEnabled(withPassword);
  password_->setEnabled(withPassword);
}

// Called on Next; returning false keeps the wizard on this page. The server and user name are
// trimmed, but the password is taken exactly as typed, since spaces can belong to it.
bool CPage3::validatePage() {
  const int mode = passwordLogin_->isChecked() ? 1 : 0;
  const std::string server = server_->text().trimmed().toStdString();
  const std::string user = user_->text().trimmed().toStdString();
  const std::string password = password_->text().toStdString();
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  const int reached = common::CDB().TestConnection(mode, server, user, password);
  // Restored before the warning is shown, so that the message does not appear under the wait
  // cursor.
  QApplication::restoreOverrideCursor();
  if (reached != 1) {
    messages_.Warning(
        QStringLiteral("serverNotFoundMessage"),
        tr("Unable to connect to the PostgreSQL server. The specified PostgreSQL server is not found or password "
           "incorrect.\n\nYou may give the server as <Computer Name>, <Computer Name>:<Port> or the folder of its "
           "local socket, such as /var/run/postgresql."));
    return false;
  }
  // The choices change only after a successful test. For the operating-system login the user and
  // password are stored empty, because the disabled fields can still hold text, such as the preset
  // "postgres".
  choices_.source = server;
  choices_.loginMode = mode;
  choices_.user = mode == 1 ? user : std::string();
  choices_.password = mode == 1 ? password : std::string();
  return true;
}

CPage4::CPage4(ConfigurationChoices& choices, PathPicker*& picker, QWidget* parent)
    : QWizardPage(parent), choices_(choices), picker_(picker) {
  setObjectName(QStringLiteral("415"));
  separate_ = new QRadioButton(tr("Separate data files"), this);
  separate_->setObjectName(QStringLiteral("1044"));
  separate_->setChecked(true);
  folder_ = new QLineEdit(this);
  folder_->setObjectName(QStringLiteral("1000"));
  folder_->setReadOnly(true);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(QStringLiteral("1016"));
  inDatabase_ = new QRadioButton(tr("Save to database directly"), this);
  inDatabase_->setObjectName(QStringLiteral("1043"));
  auto* row = new QHBoxLayout;
  row->addWidget(folder_, 1);
  row->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(separate_);
  layout->addLayout(row);
  layout->addWidget(inDatabase_);
  layout->addStretch(1);
  // EnableFolder need not be called here, unlike the login fields on page 3: the separate-files
  // button starts checked and the folder widgets start enabled, so they already agree.
  connect(separate_, &QRadioButton::toggled, this, &CPage4::EnableFolder);
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString chosen = picker_->Folder(this, tr("Please choose the path: "), folder_->text());
    if (chosen.isEmpty()) return;
    folder_->setText(WithFinalSlash(chosen));
    // From now on initializePage leaves the folder alone. A cancelled dialog returns before this,
    // so the proposal keeps following the database choice.
    folderChosen_ = true;
  });
}

// Proposes a folder each time the page is entered, until the person picks one. For SQLite it is
// the database file's folder: in "/srv/korvel/Korvel.db" the last slash is at index 11, so the
// first 12 characters, "/srv/korvel/", are taken. PostgreSQL, or a path without a slash, gets the
// common data folder.
void CPage4::initializePage() {
  if (folderChosen_) return;
  const std::string& path = choices_.sqlitePath;
  const std::size_t slash = path.rfind('/');
  // The engine must be checked as well as the path, because sqlitePath keeps its value when the
  // person goes back from the file page and chooses PostgreSQL.
  const bool sqlite = choices_.databaseType == platform::db::kDatabaseTypeSqlite;
  folder_->setText(QString::fromStdString(sqlite && slash != std::string::npos ? path.substr(0, slash + 1)
                                                                               : common::GetDataFolder()));
}

void CPage4::EnableFolder() {
  folder_->setEnabled(separate_->isChecked());
  browse_->setEnabled(separate_->isChecked());
}

// The folder is stored even when items go into the database, so a reader of the choices must look
// at itemsInDatabase to know which applies.
bool CPage4::validatePage() {
  choices_.itemsInDatabase = inDatabase_->isChecked();
  choices_.dataFolder = folder_->text().toStdString();
  return true;
}

}  // namespace korvel::console
