// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSettingUpdate ("Synchronization"): how often the add-in synchronises by itself (the server's
// interval, or every so many minutes when the server lets clients choose) and the options of a
// run: show progress, hide on completion, the conflict prompt, mark exported items unread,
// dismiss their reminders. Apply keeps them all and saves the settings.
//
// Thread rule: UI thread only.
#include "addin/ui/addin_ui_context.h"
#include "addin/ui/sheet_page.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace korvel::addin::ui {

class CSettingUpdate final : public SheetPage {
  Q_OBJECT

 public:
  CSettingUpdate(AddinUiContext& context, QWidget* parent = nullptr);

  bool Apply() override;
  QString HelpTopic() const override { return QStringLiteral("synchronizing.html"); }

 protected:
  void Initialise() override;

 private:
  void OnIntervalChoice();

  AddinUiContext& context_;
  QRadioButton* serverDefault_ = nullptr;
  QRadioButton* every_ = nullptr;
  QSpinBox* minutes_ = nullptr;
  QCheckBox* showProgress_ = nullptr;
  QCheckBox* autoHide_ = nullptr;
  QCheckBox* conflictPrompt_ = nullptr;
  QCheckBox* markUnread_ = nullptr;
  QCheckBox* dismissReminders_ = nullptr;
};

}  // namespace korvel::addin::ui
