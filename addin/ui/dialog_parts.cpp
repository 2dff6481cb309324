// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/dialog_parts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace korvel::addin::ui {

// Builds the small widgets the dialogs share, each with a Qt parent that deletes it. Callers
// choose the object names, except in the OK and Cancel row, where they are fixed.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  box->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(box);
  return box;
}

QPushButton* PushButton(const QString& objectName, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  // Inside a QDialog Qt makes push buttons auto-default, and a focused one would then take Enter
  // from OK.
  button->setAutoDefault(false);
  return button;
}

QSpinBox* NumberField(const QString& objectName, int maximum, QWidget* parent) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(objectName);
  field->setRange(1, maximum);
  field->setGroupSeparatorShown(false);
  // A typed 0 becomes 1 when editing ends; the default mode would bring back the previous number.
  field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return field;
}

int TypedNumber(const QSpinBox* field) {
  // A spin box keeps its last value while its text is empty, so the text must be asked first. 0
  // lies outside NumberField's range and cannot be mistaken for an entry.
  if (field->cleanText().trimmed().isEmpty()) return 0;
  return field->value();
}

QLineEdit* PasswordField(const QString& objectName, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(objectName);
  // Only the display is hidden; text() still returns what was typed.
  field->setEchoMode(QLineEdit::Password);
  return field;
}

}  // namespace korvel::addin::ui
