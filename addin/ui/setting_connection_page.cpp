// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/setting_connection_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"
#include "common/sql_text.h"

namespace korvel::addin::ui {

// Edits the connection part of the add-in's settings. The constructor builds empty widgets;
// Initialise later fills them from a snapshot of the config and its ini, and clears both flags.
// User edits go through MarkModified, which sets modified_ and signals the sheet; typing a
// password also sets passwordTyped_. Apply reads the widgets back into the config and the ini,
// then saves. The sheet can call Apply twice in one pass, as the folder page runs it first, and
// the cleared modified_ makes the second call do nothing.
CSettingConnection::CSettingConnection(AddinUiContext& context, QWidget* parent)
    : SheetPage(parent), context_(context) {
  setObjectName(QStringLiteral("145"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  user_ = new QLineEdit(this);
  user_->setObjectName(QStringLiteral("217"));
  user_->setReadOnly(true);
  password_ = PasswordField(QStringLiteral("216"), this);
  server_ = new QLineEdit(this);
  server_->setObjectName(QStringLiteral("212"));
  secure_ = new QCheckBox(QString::fromUtf8(text::kUseSsl), this);
  secure_->setObjectName(QStringLiteral("214"));
  port_ = NumberField(QStringLiteral("209"), 65535, this);
  onFailure_ = new QComboBox(this);
  onFailure_->setObjectName(QStringLiteral("208"));
  onFailure_->addItems({QStringLiteral("Retry silently"), QStringLiteral("Prompt for server details"),
                        QStringLiteral("Disable automatic synchronization until restart")});
  form->addRow(QStringLiteral("&User name:"), user_);
  form->addRow(QStringLiteral("Pass&word:"), password_);
  form->addRow(QStringLiteral("&Server:"), server_);
  form->addRow(QString(), secure_);
  form->addRow(QStringLiteral("&Port:"), port_);
  form->addRow(QStringLiteral("On &failure:"), onFailure_);
  layout->addLayout(form);
  auto* reconfigRow = new QHBoxLayout;
  reconfig_ = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("&Reconfig"), this);
  reconfig_->setObjectName(QStringLiteral("206"));
  reconfig_->setAutoDefault(false);
  reconfigRow->addStretch(1);
  reconfigRow->addWidget(reconfig_);
  layout->addLayout(reconfigRow);
  layout->addStretch(1);

  // textEdited is raised by typing and not by setText, so filling the field in Initialise does not
  // count as a typed password.
  connect(password_, &QLineEdit::textEdited, this, [this] {
    passwordTyped_ = true;
    MarkModified();
  });
  connect(server_, &QLineEdit::textEdited, this, &CSettingConnection::MarkModified);
  // valueChanged is also raised by setValue, unlike the signals used for the other fields, so
  // ShowPort has to block it.
  connect(port_, &QSpinBox::valueChanged, this, &CSettingConnection::MarkModified);
  connect(onFailure_, &QComboBox::activated, this, &CSettingConnection::MarkModified);
  connect(secure_, &QCheckBox::clicked, this, &CSettingConnection::OnSecurityClicked);
  connect(reconfig_, &QPushButton::clicked, this, &CSettingConnection::OnReconfig);
}

void CSettingConnection::Initialise() {
  const AddinSettings settings = context_.config.Snapshot();
  user_->setText(QString::fromStdString(settings.userName));
  password_->setText(QString::fromStdString(settings.password));
  server_->setText(QString::fromStdString(settings.serverAddress));
  // Set before ShowPort, which reads this box to choose between the two stored ports.
  secure_->setChecked(context_.config.ini().GetServerSecurity() != 0);
  ShowPort();
  // An index outside the list falls back to the first entry: with three entries 2 is kept, while 3
  // and -1 become 0.
  onFailure_->setCurrentIndex(settings.onFailureChoice >= 0 && settings.onFailureChoice < onFailure_->count()
                                  ? settings.onFailureChoice
                                  : 0);
  modified_ = false;
  passwordTyped_ = false;
}

void CSettingConnection::ShowPort() {
  const QSignalBlocker quiet(port_);
  port_->setValue(secure_->isChecked() ? context_.config.Get(&AddinSettings::sslPort)
                                       : context_.config.Get(&AddinSettings::port));
}

void CSettingConnection::MarkModified() {
  modified_ = true;
  emit changed();
}

void CSettingConnection::OnSecurityClicked() {
  ShowPort();  // the port of the switch as stored; a typed one is dropped
  MarkModified();
}

// When saving fails the flags stay as they were, so the next Apply tries again; the config object
// already holds the new values by then.
bool CSettingConnection::Apply() {
  if (!modified_) return true;
  const bool secure = secure_->isChecked();
  const int port = port_->value();
  if (passwordTyped_) context_.config.SetPassword(password_->text().toStdString());
  // One field serves two settings: with the switch on and 8443 shown, sslPort becomes 8443 and
  // port keeps its stored value.
  context_.config.Change([&](AddinSettings& s) {
    s.serverAddress = common::TrimWhiteSpace(server_->text().toStdString());
    (secure ? s.sslPort : s.port) = port;
    s.onFailureChoice = onFailure_->currentIndex();
  });
  context_.config.ini().SetServerSecurity(secure ? 1 : 0);
  if (context_.config.Save(context_.git) != 0) {
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
    return false;
  }
  modified_ = false;
  passwordTyped_ = false;
  return true;
}

// Does nothing when the launcher returns false. Otherwise the sheet is asked to close even if the
// reset reports an error, after the message has been shown.
void CSettingConnection::OnReconfig() {
  if (!context_.launcher.Reconfig(this)) return;
  if (context_.config.ResetConfigured([this] { context_.shares.ClearAllShares(); }, context_.git) != 0) {
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
  }
  emit closeRequested();
}

}  // namespace korvel::addin::ui
