// SPDX-License-Identifier: Apache-2.0
#pragma once
// The pages of the configuration wizard (config_wizard.h), each in its own file.
//
// Thread rule: UI thread only.
#include <QWizardPage>

#include "addin/ui/addin_ui_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace korvel::addin::ui {

class CWizFolder;

// The header title of the pages between the first and the last.
inline constexpr const char* kWizardHeading = "Prepare Korvel for its first use";

// Page 1: synchronise with the server, or not (then Finish at once).
class CWizBegin final : public QWizardPage {
 public:
  explicit CWizBegin(QWidget* parent = nullptr);
  int nextId() const override;
  bool wantsSync() const;

 private:
  QRadioButton* yes_ = nullptr;
  QRadioButton* no_ = nullptr;
};

// Page 2: the server; Next tests it.
class CWizServer final : public QWizardPage {
 public:
  CWizServer(AddinUiContext& context, QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;

 private:
  void OnSecurityClicked();

  AddinUiContext& context_;
  QComboBox* server_ = nullptr;
  QCheckBox* secure_ = nullptr;
  QSpinBox* port_ = nullptr;
  bool initialised_ = false;
};

// Page 3: the user and his password; Next logs in.
class CWizUser final : public QWizardPage {
 public:
  CWizUser(AddinUiContext& context, QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  int nextId() const override;

 private:
  AddinUiContext& context_;
  QComboBox* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* chooseFolders_ = nullptr;
  bool initialised_ = false;
};

// Page 4: the folder page in the wizard.
class CWizFolderStep final : public QWizardPage {
 public:
  CWizFolderStep(AddinUiContext& context, QWidget* parent = nullptr);
  void initializePage() override;
  CWizFolder* folders() const { return folders_; }

 private:
  CWizFolder* folders_ = nullptr;
};

// Page 5: Finish logs in, shares the ticked folders and marks the add-in configured.
class CWizFinish final : public QWizardPage {
 public:
  // folders: the folder page, whose ticks count only when it was shown.
  CWizFinish(AddinUiContext& context, CWizFolder* folders, QWidget* parent = nullptr);
  bool validatePage() override;

 private:
  AddinUiContext& context_;
  CWizFolder* folders_;
};

}  // namespace korvel::addin::ui
