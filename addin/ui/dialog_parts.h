// SPDX-License-Identifier: Apache-2.0
#pragma once
// Pieces the add-in's dialogs share: the OK / Cancel row, buttons, the port field, the password
// field.
//
// Thread rule: UI thread only.
#include <QString>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace korvel::addin::ui {

// OK (object name "1", the default button) and Cancel ("2") at the end of layout; OK calls the
// dialog's accept(), Cancel its reject().
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout);

// A button that Enter never presses (it stays with the window's default button).
QPushButton* PushButton(const QString& objectName, const QString& text, QWidget* parent);

// A number field that takes 1 to maximum only (ports up to 65535, minutes up to 1440).
QSpinBox* NumberField(const QString& objectName, int maximum, QWidget* parent);

// The number a field shows, or 0 when its text was cleared.
int TypedNumber(const QSpinBox* field);

// A field whose text is shown as dots.
QLineEdit* PasswordField(const QString& objectName, QWidget* parent);

}  // namespace korvel::addin::ui
