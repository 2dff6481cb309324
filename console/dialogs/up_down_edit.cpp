// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/up_down_edit.h"

#include <QLineEdit>

#include <algorithm>

namespace korvel::console {

namespace {
// Keeps two ranges in one number field: the spin box accepts 0 to kMostTyped, while steps stay
// between low_ and high_.
constexpr int kMostTyped = 999999;
}  // namespace

UpDownEdit::UpDownEdit(const QString& objectName, int low, int high, QWidget* parent)
    : QSpinBox(parent), low_(low), high_(high) {
  setObjectName(objectName);
  setRange(0, kMostTyped);
  setValue(low);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

// In a field from 1 to 1000, a typed 5000 stepped down once gives 4999, which is clamped to 1000.
void UpDownEdit::stepBy(int steps) { setValue(std::clamp(value() + steps, low_, high_)); }

QAbstractSpinBox::StepEnabled UpDownEdit::stepEnabled() const {
  StepEnabled enabled = StepNone;
  // Above high_ only the down arrow works and below low_ only the up arrow, so a step always leads
  // back towards the range.
  if (value() < high_) enabled |= StepUpEnabled;
  if (value() > low_) enabled |= StepDownEnabled;
  return enabled;
}

}  // namespace korvel::console
