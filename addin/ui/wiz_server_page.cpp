// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>

#include "addin/ui/addin_texts.h"
#include "addin/ui/config_wizard.h"
#include "addin/ui/dialog_parts.h"
#include "addin/ui/server_checks.h"
#include "addin/ui/wiz_pages.h"
#include "common/sql_text.h"

namespace korvel::addin::ui {

// Lets the user pick or type a server, and lets the wizard go on only once that server has
// answered. The fields are filled from the settings on the first visit, and a click on the check
// box swaps the port. validatePage then connects, fetches the server's GUID and user list, and
// stores them with the address. The user page offers that stored list, so this page has to succeed
// first.
CWizServer::CWizServer(AddinUiContext& context, QWidget* parent) : QWizardPage(parent), context_(context) {
  setObjectName(QStringLiteral("113"));
  setTitle(QString::fromUtf8(kWizardHeading));
  setSubTitle(QStringLiteral("Specify which server you want to synchronize with"));
  auto* form = new QFormLayout(this);
  server_ = new QComboBox(this);
  server_->setObjectName(QStringLiteral("208"));
  server_->setEditable(true);
  server_->setInsertPolicy(QComboBox::InsertAlphabetically);
  secure_ = new QCheckBox(QString::fromUtf8(text::kUseSsl), this);
  secure_->setObjectName(QStringLiteral("214"));
  port_ = NumberField(QStringLiteral("209"), 65535, this);
  form->addRow(QStringLiteral("&Server:"), server_);
  form->addRow(QString(), secure_);
  form->addRow(QStringLiteral("&Port:"), port_);
  connect(secure_, &QCheckBox::clicked, this, &CWizServer::OnSecurityClicked);
}

void CWizServer::initializePage() {
  // QWizard calls this again when the user goes back and then Next; without the guard the stored
  // server and port would replace what was typed.
  if (initialised_) return;
  initialised_ = true;
  const AddinSettings settings = context_.config.Snapshot();
  secure_->setChecked(context_.config.ini().GetServerSecurity() != 0);
  std::vector<std::string> servers = settings.GetServerList();
  std::sort(servers.begin(), servers.end());
  server_->clear();
  for (const std::string& server : servers) server_->addItem(QString::fromStdString(server));
  // The stored address wins over the first list entry and need not be in the list, since the box
  // is editable.
  if (!settings.serverAddress.empty()) {
    server_->setEditText(QString::fromStdString(settings.serverAddress));
  } else if (server_->count() > 0) {
    server_->setCurrentIndex(0);
  }
  // setChecked does not emit clicked, so OnSecurityClicked has not run and the port is set here.
  // atoi gives 0 for text that does not start with a number, which max lifts to 1: "abc" becomes
  // 1, "8080" stays 8080.
  port_->setValue(secure_->isChecked() ? settings.sslPort : std::max(1, std::atoi(settings.defaultPort.c_str())));
}

void CWizServer::OnSecurityClicked() {
  port_->setValue(secure_->isChecked() ? context_.config.Get(&AddinSettings::sslPort)
                                       : context_.config.Get(&AddinSettings::port));
}

bool CWizServer::validatePage() {
  const std::string server = common::TrimWhiteSpace(server_->currentText().toStdString());
  const int port = TypedNumber(port_);
  QWidget* field = server_;
  if (server.empty() || port == 0) {
    ShowBalloon(context_, field, QString::fromUtf8(text::kConnectFailed), QString::fromUtf8(text::kSpecifyServer));
    return false;
  }
  const bool secure = secure_->isChecked();
  const ServerTarget target = ServerTarget::Typed(context_, server, port, secure);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Each request runs only if the one before it succeeded. A skipped request leaves its status at
  // 0, so the tests further down must look at connected and guid as well.
  auto connection = target.NewConnection();
  std::string error;
  const bool connected = target.Connect(*connection, error);
  std::string guid;
  const int guidStatus = connected ? connection->GetServerGUID(guid) : 0;
  std::vector<UserListEntry> users;
  const int usersStatus = connected && guidStatus == 0 && !guid.empty() ? connection->GetListUsers(users) : 0;
  if (connected && usersStatus != 0) error = connection->GetLastErrorText();
  connection->Disconnect();
  // Qt keeps override cursors on a stack, so this must match the set above; it comes before the
  // balloons so that they do not appear under a wait cursor.
  QApplication::restoreOverrideCursor();

  if (!connected || usersStatus != 0) {
    ShowBalloon(context_, field, QString::fromUtf8(text::kConnectFailed), QString::fromStdString(error));
    return false;
  }
  // A GUID failure skips the user list and leaves usersStatus at 0, so it passes the test above
  // and gets its own message here.
  if (guidStatus != 0 || guid.empty()) {
    ShowMessage(context_, this, QStringLiteral("ServerGuidFailed"), QString::fromUtf8(text::kServerGuidFailed),
                common::ui::MessageIcon::Error);
    return false;
  }
  // Kept only now that the server answered: the switch too, so that a failed secure connect
  // never leaves the add-in on a port it cannot use.
  context_.config.ini().SetServerSecurity(secure ? 1 : 0);
  // Only the port of the chosen mode is written: with the box ticked and 4430 typed, sslPort
  // becomes 4430 and port keeps its value.
  context_.config.Change([&](AddinSettings& s) {
    s.serverAddress = server;
    (secure ? s.sslPort : s.port) = port;
    s.serverGuid = guid;
    s.users = std::move(users);
  });
  context_.config.AddServer(server);
  return true;
}

}  // namespace korvel::addin::ui
