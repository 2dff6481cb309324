// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSettingLogging ("Logging"): whether the add-in logs its communication (from the next start),
// where the log files are, and a button that opens that folder. Apply writes [LogInfo] of
// KorvelClient.ini; it saves nothing in the store.
//
// Thread rule: UI thread only.
#include "addin/ui/addin_ui_context.h"
#include "addin/ui/sheet_page.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvel::addin::ui {

class CSettingLogging final : public SheetPage {
  Q_OBJECT

 public:
  CSettingLogging(AddinUiContext& context, QWidget* parent = nullptr);

  bool Apply() override;
  QString HelpTopic() const override { return QStringLiteral("logging.html"); }

 protected:
  void Initialise() override;

 private:
  AddinUiContext& context_;
  QCheckBox* logging_ = nullptr;
  QCheckBox* detail_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QString folder_;
};

}  // namespace korvel::addin::ui
