// SPDX-License-Identifier: Apache-2.0
#pragma once
// QtUiPort: the add-in's user-interface port (addin/ui_port.h) for the engine, over the windows
// that live on the UI thread. It forwards every call to a target port that may only be called on
// the UI thread (WindowsPort, windows_port.h) and owns the crossing between the threads:
//
// - A call made on the UI thread runs the target at once.
// - A call with an answer made on any other thread (the synchronisation worker) is queued to the
//   UI thread as one call and the caller waits for its answer: Ask, AskSyncPrompt, the two
//   retry dialogs and StepStarted (whose answer is the row's cookie).
// - A call without an answer is queued and returns at once: Post, the step ends and texts, the
//   bar, RunStarted, RunFinished, StopAutoSync. Calls from one thread reach the target in the
//   order they were made, whether they waited or not.
//
// Failures. A window that raises an error for a worker's call leaves it on the UI thread (it
// is logged; Qt's event loop never sees it) and the worker gets the Cancel answer. A call made
// on the UI thread gets the error itself, as from any function it calls.
//
// Tear-down. Shutdown() (UI thread, when the add-in unloads, before anyone waits for the
// worker) makes every waiting call return at once with its Cancel answer (UiAnswer::Cancel, the
// sync prompt's Cancel, false, cookie -1), and every later call answer so without reaching the
// target; queued calls that have not run yet are dropped. So a UI thread that waits for the
// worker to end never deadlocks with a worker that waits for the UI thread, provided Shutdown()
// came first. A window already open for a call that was abandoned stays until it closes (the
// owner closes it: CSyncProgress::CloseOwnedDialogs); its answer is dropped.
//
// Lifetime: build the port on the UI thread and destroy it there after the worker ended. The
// target must outlive the port; when a window is open for a call (a nested event loop), destroy
// neither until that loop returned.
#include <memory>

#include "addin/ui_port.h"

class QObject;

namespace korvel::addin::ui {

class QtUiPort final : public AddinUiPort {
 public:
  // The calls go to the thread that builds the port (the UI thread).
  explicit QtUiPort(AddinUiPort& target);
  // Shuts the port down.
  ~QtUiPort() override;
  QtUiPort(const QtUiPort&) = delete;
  QtUiPort& operator=(const QtUiPort&) = delete;

  // See the top of this file. Harmless twice; may be called from any thread.
  void Shutdown();
  bool IsShutDown() const;

  UiAnswer Ask(const UiMessage& message) override;
  void Post(const UiMessage& message) override;
  SyncPromptAnswer AskSyncPrompt(const std::string& folderText) override;
  bool ShowServerDetails() override;
  bool ShowLoginDetails() override;
  int StepStarted(const std::string& text) override;
  void StepEnded(int cookie, StepStatus status, const std::string& text) override;
  void SetLastStepText(const std::string& text) override;
  void SetProgressRange(int range) override;
  void SetProgressPosition(int position) override;
  void RunStarted() override;
  void RunFinished(RunOutcome outcome) override;
  void StopAutoSync() override;

  struct Shared;

 private:
  // Runs call on the UI thread and returns its answer, or cancelled once the port is shut down.
  template <typename Answer, typename Call>
  Answer Await(Answer cancelled, Call call);
  // Runs call on the UI thread later, unless the port is shut down by then.
  template <typename Call>
  void Queue(Call call);
  bool OnUiThread() const;

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<QObject> context_;  // lives on the UI thread; the queued calls run in it
};

}  // namespace korvel::addin::ui
