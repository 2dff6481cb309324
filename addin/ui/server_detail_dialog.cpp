// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/server_detail_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"
#include "addin/ui/server_checks.h"

namespace korvel::addin::ui {

// Lets the user correct the server address, port and secure switch, and keeps them only after a
// test connection worked. The constructor fills the fields from the stored settings. accept()
// checks the input, locks the fields and starts the test through check_; OnChecked() receives the
// result, unlocks the fields and either shows the error or stores the values and closes. The
// dialog therefore closes as Accepted from OnChecked(), not from the OK click itself.
CServerDetail::CServerDetail(AddinUiContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setObjectName(QStringLiteral("162"));
  setWindowTitle(QStringLiteral("Server details"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("208"));
  secure_ = new QCheckBox(QString::fromUtf8(text::kUseSsl), this);
  secure_->setObjectName(QStringLiteral("214"));
  port_ = NumberField(QStringLiteral("209"), 65535, this);
  form->addRow(QStringLiteral("&Server:"), address_);
  form->addRow(QString(), secure_);
  form->addRow(QStringLiteral("&Port:"), port_);
  layout->addLayout(form);
  QDialogButtonBox* buttons = AddOkCancel(this, layout);
  ok_ = buttons->button(QDialogButtonBox::Ok);

  const AddinSettings settings = context_.config.Snapshot();
  address_->setText(QString::fromStdString(settings.serverAddress));
  secure_->setChecked(context_.config.ini().GetServerSecurity() != 0);
  port_->setValue(secure_->isChecked() ? settings.sslPort : settings.port);
  // clicked fires for the user's clicks and not for setChecked(), so filling the box from code
  // does not reset the port.
  connect(secure_, &QCheckBox::clicked, this, &CServerDetail::OnSecurityClicked);
  address_->setFocus();
}

void CServerDetail::OnSecurityClicked() {
  // Each click loads the stored port of the new switch position, and a number typed before is
  // lost. With 4430 and 4431 stored, typing 5000 and ticking the box shows 4431.
  port_->setValue(secure_->isChecked() ? context_.config.Get(&AddinSettings::sslPort)
                                       : context_.config.Get(&AddinSettings::port));
}

void CServerDetail::SetBusy(bool busy) {
  // Cancel is not in this list, so the user can still leave while a slow test runs.
  for (QWidget* field : {static_cast<QWidget*>(address_), static_cast<QWidget*>(secure_),
                         static_cast<QWidget*>(port_), ok_})
    field->setEnabled(!busy);
  if (busy) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

void CServerDetail::accept() {
  // A second accept() during a test must not start another one.
  if (check_.Busy()) return;
  const std::string address = address_->text().trimmed().toStdString();
  const int port = TypedNumber(port_);
  // An address of blanks only is empty after trimming, and port 0 counts as not given; both get
  // the same balloon.
  if (address.empty() || port == 0) {
    ShowBalloon(context_, address_, QString::fromUtf8(text::kConnectFailed), QString::fromUtf8(text::kSpecifyServer),
                common::ui::MessageIcon::Warning);
    return;
  }
  const bool secure = secure_->isChecked();
  const ServerTarget target = ServerTarget::Typed(context_, address, port, secure);
  SetBusy(true);
  // The test captures only its copy of the target, so it does not touch the widgets. The callback
  // carries the values that were tested, so exactly those are stored later.
  check_.Start([target] { return CheckConnect(target); },
               [this, secure, address, port](const CheckResult& result) { OnChecked(result, secure, address, port); });
}

void CServerDetail::OnChecked(const CheckResult& result, bool secure, const std::string& address, int port) {
  SetBusy(false);
  // Without this return, a test that ends after Cancel would still save the settings the user gave
  // up.
  if (!isVisible()) return;  // closed with Cancel meanwhile
  if (!result.ok) {
    ShowBalloon(context_, address_, QString::fromUtf8(text::kConnectFailed), QString::fromStdString(result.error),
                common::ui::MessageIcon::Warning);
    return;
  }
  // The switch is kept only now that a connection with it worked.
  context_.config.ini().SetServerSecurity(secure ? 1 : 0);
  context_.config.Set(&AddinSettings::serverAddress, address);
  // Only the port of the tested mode changes: a secure test on 5001 sets sslPort to 5001 and
  // leaves port as it was.
  context_.config.Set(secure ? &AddinSettings::sslPort : &AddinSettings::port, port);
  // The dialog stays open when saving fails, so Accepted means both tested and saved.
  if (context_.config.Save(context_.git) != 0) {
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
    return;
  }
  QDialog::accept();
}

}  // namespace korvel::addin::ui
