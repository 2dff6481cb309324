// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/console_dialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "console/dialogs/console_texts.h"

namespace korvel::console {
namespace {

// Swallows the characters a name may not hold as they are typed.
class NameCharacterFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Compares the whole text of the key press, so only a single typed character is caught.
  // Returning true ends the event here and the field never sees it; a paste by Ctrl+V carries
  // other text and passes.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text == QLatin1String("&") || text == QLatin1String("<") || text == QLatin1String(">")) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

ConsoleDialog::ConsoleDialog(ConsoleContext& context, QWidget* parent)
    : QDialog(parent), context_(context), messages_(context, this) {}

// ok_ stays null until this has run, so okButton() is usable only afterwards.
void ConsoleDialog::AddButtonRow(QBoxLayout* layout, const QString& okName, const QString& cancelName) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  ok_ = new QPushButton(tr("OK"), this);
  ok_->setObjectName(okName);
  // Makes Enter press OK, through the QDialog handling that keyPressEvent falls back on.
  ok_->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(cancelName);
  auto* help = new QPushButton(tr("Help"), this);
  help->setObjectName(QStringLiteral("57670"));
  for (QPushButton* button : {ok_, cancel, help}) row->addWidget(button);
  layout->addLayout(row);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, &ConsoleDialog::OpenHelp);
}

void ConsoleDialog::OpenHelp() { OpenHelpTopic(context_.desktop, QStringLiteral("\\Korvel.CHM::/") + HelpTopic()); }

// A refused save leaves the dialog open. The result here is Accepted; ResultAfterSave() counts
// only for a save from the close question.
void ConsoleDialog::OnOk() {
  if (Save()) accept();
}

QLabel* MakeRequiredMark(QWidget* parent, const QString& objectName) {
  auto* mark = new QLabel(QStringLiteral("*"), parent);
  mark->setObjectName(objectName);
  mark->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  return mark;
}

// installEventFilter takes no ownership; as a child of the field, the filter is deleted with it.
void RefuseNameCharacters(QLineEdit* field) { field->installEventFilter(new NameCharacterFilter(field)); }

bool ConsoleDialog::CloseAsking() {
  if (!IsModified()) {
    reject();
    return true;
  }
  if (!messages_.AskYesNo(QStringLiteral("saveChangesQuestion"), QString::fromLatin1(kSaveChangesQuestion))) {
    reject();
    return true;
  }
  // A failed save returns false, so closeEvent keeps the window open with what was typed in it.
  if (!Save()) return false;
  done(ResultAfterSave());
  return true;
}

void ConsoleDialog::closeEvent(QCloseEvent* event) {
  // A dialog already hidden by reject or done is let go without asking a second time.
  if (!isVisible() || CloseAsking()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ConsoleDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OpenHelp();
    return;
  }
  // Handled before QDialog, which would reject on Escape without a question.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (EscapeAsks()) {
      CloseAsking();
    } else {
      reject();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace korvel::console
