// SPDX-License-Identifier: Apache-2.0
#pragma once
// CAbout ("About"): the add-in's version, four numbers ("1.0.0.0"). Nothing to apply.
//
// Thread rule: UI thread only.
#include "addin/ui/sheet_page.h"

namespace korvel::addin::ui {

// The add-in's version as four numbers: major, minor, build, revision (missing ones are 0).
QString AddinVersionText();

class CAbout final : public SheetPage {
  Q_OBJECT

 public:
  explicit CAbout(QWidget* parent = nullptr);

  bool Apply() override { return true; }
  QString HelpTopic() const override { return QStringLiteral("about.html"); }

 protected:
  void Initialise() override {}
};

}  // namespace korvel::addin::ui
