// SPDX-License-Identifier: Apache-2.0
#include "host/host_shell.h"

#include <QApplication>

#include "host/ribbon_view.h"

namespace korvel::host {

namespace {

// Takes one host from an open store to an orderly end. The session logs on first, because the
// window is built on the store; add-ins load once the window is up, and Close unloads them while
// it still exists. A requested close works from a timer that clears popups and modal dialogs
// before it closes the window. closed_ lets the teardown run once, whether the window, the
// destructor or a caller asks first, and loading_ holds a requested close back while add-ins
// start.
std::string StorePathOf(const HostOptions& options) {
  return options.storePath.empty() ? platform::store::Session::DefaultStorePath() : options.storePath;
}

}  // namespace

HostShell::HostShell(const HostOptions& options, common::ui::MessageBoxes& messages, HostDialogs& dialogs)
    : storePath_(StorePathOf(options)),
      messages_(messages),
      dialogs_(dialogs),
      application_(options.hostVersion, storePath_) {}

// After a failed Open window_ is null, so Close and both resets do nothing and just the logoff
// remains.
HostShell::~HostShell() {
  Close();
  window_.reset();
  addins_.reset();
  session_.Logoff();
}

bool HostShell::Open(std::string& error) {
  try {
    session_.Logon(storePath_);
    store_ = session_.Stores().DefaultStore();
  } catch (const std::exception& e) {
    error = "The personal store " + storePath_ + " cannot be opened: " + e.what();
    return false;
  }
  window_ = std::make_unique<HostWindow>(application_, *store_, messages_, dialogs_);
  addins_ = std::make_unique<AddinHost>(application_);
  QObject::connect(window_.get(), &HostWindow::closing, [this] { Close(); });
  return true;
}

void HostShell::Show() {
  window_->show();
  window_->activateWindow();
  application_.SetExplorerShown(true);
  LoadAddins();
}

void HostShell::LoadAddins() {
  const std::size_t before = addins_->statuses().size();
  loading_ = true;
  addins_->LoadAll();
  ShowLoaded(before);
  loading_ = false;
}

void HostShell::ShowLoaded(std::size_t firstNew) {
  window_->ribbon()->Show(addins_->ribbons());
  window_->SetAddinStatuses(addins_->statuses());
  QStringList failures;
  // Starts at firstNew so that earlier failures are not reported twice: with 3 statuses before and
  // 5 now, entries 3 and 4 are looked at.
  for (std::size_t i = firstNew; i < addins_->statuses().size(); ++i) {
    const AddinStatus& status = addins_->statuses()[i];
    if (status.state != AddinStatus::State::kFailed) continue;
    failures << QStringLiteral("%1: %2").arg(QString::fromStdString(status.name.empty() ? status.manifestPath : status.name),
                                             QString::fromStdString(status.message));
  }
  if (failures.isEmpty()) return;
  common::ui::MessageRequest request;
  request.objectName = "AddinLoadFailed";
  request.title = "KorvelHost";
  request.text = QObject::tr("These add-ins were not loaded:\n\n") + failures.join("\n");
  request.icon = common::ui::MessageIcon::Warning;
  messages_.ask(window_.get(), request);
}

const AddinStatus& HostShell::LoadAddinObject(const platform::host::AddinManifest& manifest,
                                              platform::host::Ref<platform::host::AddInExtensibility> addin) {
  const std::size_t before = addins_->statuses().size();
  loading_ = true;
  addins_->LoadObject(manifest, std::move(addin));
  ShowLoaded(before);
  loading_ = false;
  return addins_->statuses().back();
}

void HostShell::RequestClose() {
  if (closeTimer_) return;
  closeTimer_ = std::make_unique<QTimer>();
  closeTimer_->setInterval(50);
  QObject::connect(closeTimer_.get(), &QTimer::timeout, [this] { ContinueClose(); });
  // Started before the first step, because that step may already stop it.
  closeTimer_->start();
  ContinueClose();
}

void HostShell::ContinueClose() {
  // One window at a time, the top one first; the loop of the one closed returns before the
  // next step.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    return;
  }
  if (closed_ || !window_) {
    closeTimer_->stop();
    return;
  }
  // Tested after the popups and dialogs, so that one opened by a starting add-in is still closed;
  // the timer runs on and tries again in 50 ms.
  if (loading_) return;
  closeTimer_->stop();
  window_->close();
}

void HostShell::Close() {
  if (closed_ || !window_) return;
  // Set before the add-ins unload, so that a second call made meanwhile returns at the top.
  closed_ = true;
  // Add-ins first: their windows, their run and their store handles go while the window and
  // its command bars still exist.
  window_->ribbon()->Clear();
  addins_->UnloadAll();
  window_->SetAddinStatuses({});
  application_.SetExplorerShown(false);
  window_->hide();
}

}  // namespace korvel::host
