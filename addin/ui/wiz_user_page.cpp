// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/config_wizard.h"
#include "addin/ui/dialog_parts.h"
#include "addin/ui/server_checks.h"
#include "addin/ui/wiz_pages.h"
#include "common/protocol/status_code.h"
#include "common/sql_text.h"
#include "platform/base/name_compare.h"

namespace korvel::addin::ui {

// Asks which user to log in as and tries the password with a login before anything is stored. The
// list comes from the users setting, with a prompt entry in front, and is rebuilt at each visit.
// validatePage saves name, ID and password only after CheckLogin succeeds, and the check box
// decides in nextId whether the folder page follows or is skipped.
CWizUser::CWizUser(AddinUiContext& context, QWidget* parent) : QWizardPage(parent), context_(context) {
  setObjectName(QStringLiteral("123"));
  setTitle(QString::fromUtf8(kWizardHeading));
  setSubTitle(QStringLiteral("Select the user and enter the password to connect to the server"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  user_ = new QComboBox(this);
  user_->setObjectName(QStringLiteral("217"));
  password_ = PasswordField(QStringLiteral("216"), this);
  form->addRow(QStringLiteral("&User:"), user_);
  form->addRow(QStringLiteral("&Password:"), password_);
  layout->addLayout(form);
  chooseFolders_ = new QCheckBox(QStringLiteral("&Select which KorvelHost folders to synchronize"), this);
  chooseFolders_->setObjectName(QStringLiteral("213"));
  layout->addWidget(chooseFolders_);
  layout->addStretch(1);
}

void CWizUser::initializePage() {
  // Only the first visit ticks the box, so the user's own choice survives going back. The list and
  // the password below are reset each time, because the server page may have stored other users in
  // between.
  if (!initialised_) {
    initialised_ = true;
    chooseFolders_->setChecked(true);
  }
  user_->clear();
  // The prompt takes row 0, so real users begin at row 1; validatePage relies on this.
  user_->addItem(QString::fromUtf8(text::kSelectUserEntry), -1);
  for (const UserListEntry& user : context_.config.Get(&AddinSettings::users))
    user_->addItem(QString::fromStdString(user.UserName), user.ID);
  user_->setCurrentIndex(0);
  password_->clear();
}

int CWizUser::nextId() const {
  return chooseFolders_->isChecked() ? CMyWizardSheet::kFolder : CMyWizardSheet::kFinish;
}

bool CWizUser::validatePage() {
  const std::string user = common::TrimWhiteSpace(user_->currentText().toStdString());
  // Row 0 is the prompt and -1 means no selection, so one comparison refuses both.
  if (user.empty() || platform::base::NamesEqual(user, text::kSelectUserEntry) || user_->currentIndex() <= 0) {
    ShowBalloon(context_, user_, QString::fromUtf8(text::kSelectUserTitle), QString::fromUtf8(text::kSpecifyUser));
    return false;
  }
  const std::string password = password_->text().toStdString();  // as typed: blanks are characters too
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const CheckResult login = CheckLogin(ServerTarget::Stored(context_), user, password);
  QApplication::restoreOverrideCursor();
  if (!login.ok) {
    // Any status but a socket failure counts as a server that was reached, so the title then names
    // the login and not the connection.
    const bool connected = login.status != common::kStatusSocketFailure;
    ShowBalloon(context_, password_, QString::fromUtf8(connected ? text::kLoginFailed : text::kConnectFailed),
                QString::fromStdString(login.error));
    return false;
  }
  context_.config.Set(&AddinSettings::userName, user);
  // The ID is the item data set in initializePage; the prompt's -1 cannot get here, as row 0 was
  // refused above.
  context_.config.Set(&AddinSettings::myUserId, user_->currentData().toInt());
  context_.config.SetPassword(password);
  return true;
}

}  // namespace korvel::addin::ui
