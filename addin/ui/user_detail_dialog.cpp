// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/user_detail_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"
#include "addin/ui/server_checks.h"
#include "common/protocol/status_code.h"

namespace korvel::addin::ui {

// Replaces the stored password once the server has accepted the new one. The constructor fills the
// fields from a snapshot of the settings. accept collects what the login needs, locks the input
// and hands the work to check_; the result arrives in OnChecked, which unlocks the input and then
// either explains the failure or saves. The dialog therefore closes as accepted from OnChecked,
// not from accept.
CUserDetail::CUserDetail(AddinUiContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setObjectName(QStringLiteral("161"));
  setWindowTitle(QStringLiteral("Login details"));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("Enter the new password to access the Korvel server."), this);
  note->setObjectName(QStringLiteral("loginNote"));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* form = new QFormLayout;
  user_ = new QLineEdit(this);
  user_->setObjectName(QStringLiteral("217"));
  user_->setEnabled(false);
  password_ = PasswordField(QStringLiteral("216"), this);
  form->addRow(QStringLiteral("&User:"), user_);
  form->addRow(QStringLiteral("&Password:"), password_);
  layout->addLayout(form);
  ok_ = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);

  const AddinSettings settings = context_.config.Snapshot();
  user_->setText(QString::fromStdString(settings.userName));
  password_->setText(QString::fromStdString(settings.password));
  password_->setFocus();
}

// Locks the password and OK together, so the text on screen stays the one being checked. Cancel is
// left usable, which is why OnChecked may find the dialog closed.
void CUserDetail::SetBusy(bool busy) {
  password_->setEnabled(!busy);
  ok_->setEnabled(!busy);
  if (busy) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

void CUserDetail::accept() {
  // One check at a time, whichever way accept was reached.
  if (check_.Busy()) return;
  const std::string password = password_->text().toStdString();  // as typed: blanks are characters too
  const ServerTarget target = ServerTarget::Stored(context_);
  const std::string user = context_.config.Get(&AddinSettings::userName);
  SetBusy(true);
  // The work gets copies and no this, so it reads neither widgets nor settings while it runs. The
  // second function carries the same password, so the one saved is exactly the one that was
  // checked.
  check_.Start([target, user, password] { return CheckLogin(target, user, password); },
               [this, password](const CheckResult& result) { OnChecked(result, password); });
}

void CUserDetail::OnChecked(const CheckResult& result, const std::string& password) {
  // Comes before the early returns, so that after a failure the user can type and press OK again.
  SetBusy(false);
  if (!isVisible()) return;  // closed with Cancel meanwhile
  if (!result.ok) {
    // A socket failure means the server was not reached; with another failing status the login
    // itself is named as the cause.
    const bool connected = result.status != common::kStatusSocketFailure;
    ShowBalloon(context_, password_,
                QString::fromUtf8(connected ? text::kLoginFailed : "Connect failed"),
                QString::fromStdString(result.error));
    return;
  }
  context_.config.SetPassword(password);
  if (context_.config.Save(context_.git) != 0) {
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
    return;
  }
  // The base class's accept closes the dialog; the one of this class would start another check.
  QDialog::accept();
}

}  // namespace korvel::addin::ui
