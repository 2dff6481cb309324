// SPDX-License-Identifier: Apache-2.0
#pragma once
// The choice pages of the configuration wizard: the database engine (1), the SQLite file (2),
// the PostgreSQL server and login (3, tested on Next) and where item data goes (4). They only
// collect choices; nothing is written before the last page.
//
// Thread rule: UI thread only.
#include <QWizardPage>

#include "console/dialogs/configuration_choices.h"
#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/path_picker.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvel::console {

class CPage1 final : public QWizardPage {
 public:
  CPage1(ConfigurationChoices& choices, QWidget* parent = nullptr);
  bool validatePage() override;
  bool Sqlite() const;

  QRadioButton* sqlite() const { return sqlite_; }
  QRadioButton* postgres() const { return postgres_; }

 private:
  ConfigurationChoices& choices_;
  QRadioButton* sqlite_ = nullptr;
  QRadioButton* postgres_ = nullptr;
};

class CPage2 final : public QWizardPage {
 public:
  CPage2(ConfigurationChoices& choices, PathPicker*& picker, QWidget* parent = nullptr);
  bool validatePage() override;

  QLineEdit* path() const { return path_; }
  QPushButton* browse() const { return browse_; }

 private:
  ConfigurationChoices& choices_;
  PathPicker*& picker_;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
};

class CPage3 final : public QWizardPage {
 public:
  CPage3(ConfigurationChoices& choices, DialogMessages& messages, QWidget* parent = nullptr);
  // Tests the connection; a failure is shown and the page stays.
  bool validatePage() override;

  QLineEdit* server() const { return server_; }
  QRadioButton* systemLogin() const { return systemLogin_; }
  QRadioButton* passwordLogin() const { return passwordLogin_; }
  QLineEdit* user() const { return user_; }
  QLineEdit* password() const { return password_; }

 private:
  void EnableLogin();

  ConfigurationChoices& choices_;
  DialogMessages& messages_;
  QLineEdit* server_ = nullptr;
  QRadioButton* systemLogin_ = nullptr;
  QRadioButton* passwordLogin_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
};

class CPage4 final : public QWizardPage {
 public:
  CPage4(ConfigurationChoices& choices, PathPicker*& picker, QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;

  QRadioButton* separateFiles() const { return separate_; }
  QRadioButton* inDatabase() const { return inDatabase_; }
  QLineEdit* folder() const { return folder_; }
  QPushButton* browse() const { return browse_; }

 private:
  void EnableFolder();

  ConfigurationChoices& choices_;
  PathPicker*& picker_;
  QRadioButton* separate_ = nullptr;
  QRadioButton* inDatabase_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  bool folderChosen_ = false;
};

}  // namespace korvel::console
