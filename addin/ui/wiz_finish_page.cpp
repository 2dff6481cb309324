// SPDX-License-Identifier: Apache-2.0
#include <glog/logging.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "addin/login_sequence.h"
#include "addin/progress_step.h"
#include "addin/ui/addin_texts.h"
#include "addin/ui/folder_page.h"
#include "addin/ui/wiz_pages.h"

namespace korvel::addin::ui {
namespace {

// Keeps the text of the login step that failed, to show it once the login gave up.
class FailedStepText final : public MyLogSink {
 public:
  // A later failed step replaces an earlier one, so the last failure is the one shown. Steps with
  // another status are not kept. The cookie goes back unchanged.
  int Send(StepStatus status, int cookie, const std::string& text) override {
    if (status == StepStatus::Failed) failed = text;
    return cookie;
  }
  std::string failed;
};

}  // namespace

// folders may be null; validatePage then passes no ticks.
CWizFinish::CWizFinish(AddinUiContext& context, CWizFolder* folders, QWidget* parent)
    : QWizardPage(parent), context_(context), folders_(folders) {
  setObjectName(QStringLiteral("133"));
  auto* layout = new QVBoxLayout(this);
  auto* ready = new QLabel(
      QStringLiteral("Korvel now has all the information it needs to complete the setup process."), this);
  ready->setObjectName(QStringLiteral("finishReady"));
  ready->setWordWrap(true);
  auto* click = new QLabel(QStringLiteral("Click the Finish button to start the synchronization."), this);
  click->setObjectName(QStringLiteral("finishClick"));
  click->setWordWrap(true);
  layout->addWidget(ready);
  layout->addWidget(click);
  layout->addStretch(1);
}

// Does the last work of the setup: log in, merge the shares, mark the add-in as configured and
// save. Returning false keeps the wizard open on this page, so the user can try again. A failed
// login or save does that; a failed merge is only logged.
bool CWizFinish::validatePage() {
  // The login runs on this thread and holds up the window. Override cursors stack, so this one
  // needs exactly one restore, which comes before any message of this page is shown.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CServerConnection connection(context_.connectionOptions);
  FailedStepText step;
  const int login = ConnectAndLogin(connection, LoginContext{context_.config, context_.port, &step,
                                                             [this] { context_.shares.ClearAllShares(); },
                                                             &context_.git});
  QApplication::restoreOverrideCursor();
  if (login != kLoginOk) {
    // kLoginStopRun: the user was asked about the server or the user already.
    if (login != kLoginStopRun) {
      // The failed step's own text says most; the general text serves when the login gave up
      // without reporting a failed step.
      ShowMessage(context_, this, QStringLiteral("FinishLoginFailed"),
                  QString::fromStdString(step.failed.empty() ? std::string(text::kCannotConnect) : step.failed),
                  common::ui::MessageIcon::Error);
    }
    return false;
  }
  // The ticks count only when the folder page was shown; otherwise every folder keeps its mark.
  const ShareTicks ticks = folders_ != nullptr && folders_->initialised() ? folders_->Ticks() : ShareTicks{};
  if (const int merged = context_.shares.ApplyAndMerge(ticks, connection); merged != 0)
    LOG(WARNING) << "The shares were not merged with the server at the end of the wizard, return " << merged
                 << "; the first synchronization merges them";
  // Only after the merge, which still talks to the server over this connection.
  connection.Disconnect();
  // Set before Save so that the saved settings include the mark.
  context_.config.Set(&AddinSettings::configured, 1);
  if (context_.config.Save(context_.git) != 0) {
    // Taken back when saving failed: otherwise the running add-in would count as configured and
    // the automatic timer could start runs on a setup that was not saved.
    context_.config.Set(&AddinSettings::configured, 0);
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
    return false;
  }
  return true;
}

}  // namespace korvel::addin::ui
