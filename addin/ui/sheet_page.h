// SPDX-License-Identifier: Apache-2.0
#pragma once
// A page of the settings sheet (setting_sheet.h). The sheet initialises a page when it is first
// shown and, on OK and Apply, applies every page it has shown, in order.
//
// Thread rule: UI thread only.
#include <QString>
#include <QWidget>

namespace korvel::addin::ui {

class SheetPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Fills the page from the settings, once.
  void EnsureInitialised() {
    if (initialised_) return;
    initialised_ = true;
    Initialise();
  }
  bool initialised() const { return initialised_; }

  // Keeps what the page shows; false when that failed (the page said why) and the sheet must
  // stay open on this page.
  virtual bool Apply() = 0;
  // The page's help topic ("synchronizing.html").
  virtual QString HelpTopic() const = 0;

 signals:
  // Something on the page changed: the sheet enables Apply.
  void changed();
  // The page asks the sheet to close as if Cancel was pressed (the configuration was reset).
  void closeRequested();

 protected:
  virtual void Initialise() = 0;

 private:
  bool initialised_ = false;
};

}  // namespace korvel::addin::ui
