// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/reconfig_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"

namespace korvel::addin::ui {

// Asks for the stored password and reports through the dialog result whether it was given. The
// constructor builds the note and the field and puts the focus in it; accept() then compares the
// text and either shows a balloon or ends the dialog as Accepted. Nothing is removed here: that is
// left to the caller.
CReconfigDlg::CReconfigDlg(AddinUiContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setObjectName(QStringLiteral("252"));
  setWindowTitle(QStringLiteral("Remove user"));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("In order to remove all current shared informations, please enter the user "
                                         "password. \n\nNote that doing this may duplicate data if you NOT connect "
                                         "to a new server."),
                          this);
  note->setObjectName(QStringLiteral("reconfigNote"));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* label = new QLabel(QStringLiteral("&Password:"), this);
  password_ = PasswordField(QStringLiteral("216"), this);
  label->setBuddy(password_);
  layout->addWidget(label);
  layout->addWidget(password_);
  AddOkCancel(this, layout);
  password_->setFocus();
}

void CReconfigDlg::accept() {
  // The comparison runs inside Read and only its result comes out, so the stored password is not
  // copied into the dialog. It is exact: case and blanks count.
  const bool matches = context_.config.Read([typed = password_->text().toStdString()](const AddinSettings& s) {
    return !s.passwordUnreadable && typed == s.password;
  });
  if (!matches) {
    ShowBalloon(context_, password_, QStringLiteral("Validate failed!"), QString::fromUtf8(text::kPasswordIncorrect));
    // Returning without QDialog::accept() is what keeps the dialog open for another try.
    return;
  }
  QDialog::accept();
}

}  // namespace korvel::addin::ui
