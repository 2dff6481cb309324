// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's own DialogLauncher: runs each dialog and wizard modally over the main window.
#include <QPointer>
#include <QWidget>

#include "console/dialogs/console_context.h"

namespace korvel::console {

// The shell of the console before its main window exists (the first-run wizard): nothing to
// update yet.
class StartupShell final : public ConsoleShell {
 public:
  void UpdateTree(int) override {}
  void SwitchView(int) override {}
  void UpdateStatusPanes(const QString&, const QString&, int) override {}
  void Refresh() override {}
};

class ConsoleLauncher final : public DialogLauncher {
 public:
  // The context's launcher member should be this object, so that a dialog opens further
  // dialogs through it. The parent may be set later (the main window is made after start-up).
  explicit ConsoleLauncher(common::ui::MessageBoxes& messages) : messages_(messages) {}

  void SetContext(ConsoleContext* context) { context_ = context; }
  void SetParent(QWidget* parent) { parent_ = parent; }

  DialogResult EditUser(int userId, int initialTab) override;
  DialogResult EditGroup(int groupId) override;
  DialogResult EditFolder(int ownerUserId, int folderId) override;
  DialogResult ExceptionUsers() override;
  DialogResult ServerSettings(int startPage) override;
  DialogResult ConfigurationWizard() override;
  DialogResult ImportUsers() override;
  DialogResult CompactDatabase() override;
  DialogResult About() override;

 private:
  // Makes the dialog, fills it and runs it modally over the parent.
  template <typename Dialog, typename... Arguments>
  DialogResult Run(Arguments... arguments);

  common::ui::MessageBoxes& messages_;
  ConsoleContext* context_ = nullptr;
  QPointer<QWidget> parent_;
};

}  // namespace korvel::console
