// SPDX-License-Identifier: Apache-2.0
#pragma once
// A number field with up and down arrows: the arrows and the keys move the value only within its
// range, while typing may put any number of up to six digits in the field, so that the page
// that owns it can refuse a value out of range with a balloon that names it.
//
// Thread rule: UI thread only.
#include <QSpinBox>

namespace korvel::console {

class UpDownEdit final : public QSpinBox {
 public:
  // The widget takes the edit's object name; the arrows have no widget of their own.
  UpDownEdit(const QString& objectName, int low, int high, QWidget* parent);

  int low() const { return low_; }
  int high() const { return high_; }
  bool InRange() const { return value() >= low_ && value() <= high_; }
  // The line edit inside (for typing in tests and for balloons).
  QLineEdit* editor() const { return lineEdit(); }

  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int low_;
  int high_;
};

}  // namespace korvel::console
