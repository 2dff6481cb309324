// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the console's dialogs share: the context, the OK / Cancel / Help buttons, the close
// question, the balloons on fields and the message boxes of data failures.
//
// Closing: Cancel closes at once without saving. The close box (and Escape where the dialog
// says so) asks "Would you like to save your changes?" when IsModified(): Yes runs the save and
// the dialog closes only when it succeeded, No closes without saving. F1 and Help open the
// dialog's help topic.
//
// Thread rule: UI thread only. Nothing here runs a modal loop except the message boxes, which
// go through the context's MessageBoxes.
#include <QDialog>
#include <QPushButton>
#include <QString>

#include "console/dialogs/console_context.h"
#include "console/dialogs/dialog_messages.h"

class QBoxLayout;
class QLabel;
class QLineEdit;

namespace korvel::console {

// The red star beside a field that must be filled in.
QLabel* MakeRequiredMark(QWidget* parent, const QString& objectName);

// Drops &, < and > typed into a name field (a pasted one is still refused by the save).
void RefuseNameCharacters(QLineEdit* field);

class ConsoleDialog : public QDialog {
 public:
  ConsoleContext& context() const { return context_; }

  // The page of the console's help for what the dialog shows now, below the help file
  // ("administrator/Groups/adding_group.html").
  virtual QString HelpTopic() const = 0;
  // Opens it (Help, F1); nothing opens when the page is missing.
  void OpenHelp();

 protected:
  ConsoleDialog(ConsoleContext& context, QWidget* parent);

  // True when there is something the close question would save.
  virtual bool IsModified() const = 0;
  // Validates and writes; true when the dialog may close.
  virtual bool Save() = 0;
  // Whether Escape, with the focus where it is now, asks the close question (else it closes at
  // once).
  virtual bool EscapeAsks() const { return false; }
  // The result the dialog ends with after a save from the close question.
  virtual int ResultAfterSave() const { return Accepted; }

  // The OK, Cancel and Help buttons at the end of layout, with their object names. OK runs
  // OnOk(), which saves and closes; Cancel closes at once.
  void AddButtonRow(QBoxLayout* layout, const QString& okName = QStringLiteral("1"),
                    const QString& cancelName = QStringLiteral("2"));
  virtual void OnOk();
  QPushButton* okButton() const { return ok_; }

  DialogMessages& messages() { return messages_; }

  common::CDBConnect& Db() const { return context_.state.Db(); }

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The close question; true when the dialog closed.
  bool CloseAsking();

  ConsoleContext& context_;
  DialogMessages messages_;
  QPushButton* ok_ = nullptr;
};

}  // namespace korvel::console
