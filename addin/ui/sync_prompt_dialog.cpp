// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/sync_prompt_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace korvel::addin::ui {
namespace {

// Asks whether the synchronisation should go on for a folder the user may not be able to change,
// and keeps the button and the check box as one answer. The constructor puts the folder's text
// into the fixed message and ties each button to the answer it stands for. The buttons call Close
// directly, while Escape and the close box reach it through done, so the answer is stored before
// the dialog ends.
constexpr const char* kTemplate =
    "You may not have access right to Edit/Create/Delete items in the folder: \n%s.\n\nAll new items and changes "
    "may be lost if you would like to continue the synchronization.";

}  // namespace

QString SyncPromptText(const QString& folderText) {
  // Replaced as text, not as a format: a folder name may hold '%' itself.
  QString text = QString::fromUtf8(kTemplate);
  // The search runs before the folder text goes in, so a "%s" inside a folder name stays as it is.
  // For "Tasks" the two characters are replaced and the line reads "Tasks.".
  const qsizetype at = text.indexOf(QStringLiteral("%s"));
  return text.replace(at, 2, folderText);
}

CSyncPrompt::CSyncPrompt(const QString& folderText, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("160"));
  setWindowTitle(QStringLiteral("Item conflicts"));

  auto* grid = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("259"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* text = new QLabel(SyncPromptText(folderText), this);
  text->setObjectName(QStringLiteral("233"));
  text->setWordWrap(true);
  // By default a label guesses the format, and a folder name that looks like HTML would be shown
  // as markup.
  text->setTextFormat(Qt::PlainText);
  forAll_ = new QCheckBox(QStringLiteral("Do this for all folders"), this);
  forAll_->setObjectName(QStringLiteral("213"));
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addWidget(text, 0, 1);
  grid->addWidget(forAll_, 1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  struct Entry {
    SyncPromptAnswer::Button button;
    const char* text;
  };
  for (const Entry& entry : {Entry{SyncPromptAnswer::Button::Continue, "&Continue"},
                             Entry{SyncPromptAnswer::Button::Ignore, "&Ignore"},
                             Entry{SyncPromptAnswer::Button::Cancel, "&Cancel"}}) {
    auto* button = new QPushButton(QString::fromUtf8(entry.text), this);
    button->setObjectName(QString::number(static_cast<int>(entry.button)));
    // A copy for the click handler: entry refers to a list that is gone once the loop ends.
    const SyncPromptAnswer::Button id = entry.button;
    connect(button, &QPushButton::clicked, this, [this, id] { Close(id); });
    if (id == SyncPromptAnswer::Button::Continue) {
      button->setDefault(true);
      button->setFocus();
    } else {
      // Push buttons in a dialog are auto-default, so one with the focus would take over Enter.
      // Without this, Continue would not stay the only default.
      button->setAutoDefault(false);
    }
    buttons->addWidget(button);
  }
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

void CSyncPrompt::Close(SyncPromptAnswer::Button button) {
  answer_.button = button;
  answer_.forAllFolders = forAll_->isChecked();
  // Calls the base class by name: the override below sends a Rejected result back to Close.
  QDialog::done(static_cast<int>(button));
}

void CSyncPrompt::done(int result) {
  // The close box and Escape end the dialog without a button: Cancel.
  if (result == QDialog::Rejected) {
    Close(SyncPromptAnswer::Button::Cancel);
    return;
  }
  QDialog::done(result);
}

}  // namespace korvel::addin::ui
