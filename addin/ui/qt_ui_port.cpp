// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/qt_ui_port.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <glog/logging.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace korvel::addin::ui {

// What the port shares with the calls it queued: they may run (or be dropped) after a caller
// stopped waiting for them.
struct QtUiPort::Shared {
  // Guards the fields below and also the answer and abandoned mark of every Pending, so a waiter
  // tests its answer and the shutdown flag under one lock.
  std::mutex mutex;
  // Shared by all waiting callers. It has to be signalled with notify_all, since notify_one could
  // wake a caller whose own answer is not there yet.
  std::condition_variable answered;
  bool shutDown = false;
  AddinUiPort* target = nullptr;
};

namespace {

// Runs a call of a worker on the UI thread. An error of the window stays here: it must not
// reach Qt's event loop, and a worker that waits keeps the Cancel answer, as if the window had
// been closed.
template <typename Call>
void RunGuarded(Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    LOG(ERROR) << "A window of the add-in failed: " << error.what();
  } catch (...) {
    LOG(ERROR) << "A window of the add-in failed.";
  }
}

// One call a worker waits for.
template <typename Answer>
struct Pending {
  // Empty until the UI thread has finished the call. After an error in the window it holds the
  // cancelled value, so the waiter still wakes.
  std::optional<Answer> answer;
  // Set under the mutex by a caller that gives up, and read by the queued call before it touches
  // the target.
  bool abandoned = false;
};

}  // namespace

// The QObject belongs to the thread that constructs it. Both OnUiThread() and the delivery of
// queued calls go by that thread, so building the port elsewhere would send the calls there.
QtUiPort::QtUiPort(AddinUiPort& target) : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>()) {
  shared_->target = &target;
}

// Waiters are released before the members go. Destroying context_ then drops calls still queued to
// it, while Shared lives on for as long as a caller or a call holds its own pointer.
QtUiPort::~QtUiPort() { Shutdown(); }

void QtUiPort::Shutdown() {
  {
    std::lock_guard lock(shared_->mutex);
    // Changed under the mutex so that a waiter cannot test the flag, miss the notification and
    // then sleep for good.
    shared_->shutDown = true;
  }
  shared_->answered.notify_all();
}

bool QtUiPort::IsShutDown() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->shutDown;
}

bool QtUiPort::OnUiThread() const { return QThread::currentThread() == context_->thread(); }

template <typename Answer, typename Call>
Answer QtUiPort::Await(Answer cancelled, Call call) {
  std::shared_ptr<Shared> shared = shared_;
  // Queueing from the UI thread and waiting would block the very event loop that has to run the
  // call, so the target is called directly and its exceptions reach the caller.
  if (OnUiThread()) {
    if (IsShutDown()) return cancelled;
    return call(*shared->target);
  }
  // Held by shared pointer because the caller may return on shutdown while the queued call still
  // refers to it; a local variable would dangle.
  auto pending = std::make_shared<Pending<Answer>>();
  {
    std::lock_guard lock(shared->mutex);
    if (shared->shutDown) return cancelled;
  }
  QMetaObject::invokeMethod(
      context_.get(),
      [shared, pending, cancelled, call = std::move(call)]() mutable {
        AddinUiPort* target = nullptr;
        {
          std::lock_guard lock(shared->mutex);
          // Checked again because the port may have been shut down between queueing and running.
          // The lock ends with this block: a window can stay open for long, and holding the mutex
          // meanwhile would block Shutdown() and other callers.
          if (shared->shutDown || pending->abandoned) return;
          target = shared->target;
        }
        // Starts as the cancelled value, so when the call throws, RunGuarded returns and this
        // value is stored as the answer.
        Answer answer = cancelled;
        RunGuarded([&] { answer = call(*target); });
        {
          std::lock_guard lock(shared->mutex);
          pending->answer = std::move(answer);
        }
        shared->answered.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  // The predicate covers an answer stored before the wait began as well as spurious wake-ups.
  shared->answered.wait(lock, [&] { return pending->answer.has_value() || shared->shutDown; });
  // Once the port is shut down the answer is Cancel, even one the window gave meanwhile.
  if (shared->shutDown || !pending->answer) {
    pending->abandoned = true;
    return cancelled;
  }
  return std::move(*pending->answer);
}

template <typename Call>
void QtUiPort::Queue(Call call) {
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->shutDown) return;
  }
  QMetaObject::invokeMethod(
      context_.get(),
      [shared, call = std::move(call)]() mutable {
        AddinUiPort* target = nullptr;
        {
          std::lock_guard lock(shared->mutex);
          // A call that was accepted before the shutdown but runs after it ends here without
          // reaching the target.
          if (shared->shutDown) return;
          target = shared->target;
        }
        RunGuarded([&] { call(*target); });
      },
      Qt::QueuedConnection);
}

UiAnswer QtUiPort::Ask(const UiMessage& message) {
  // The message is captured by value, since the queued call can outlast the caller's reference
  // once the wait is given up.
  return Await(UiAnswer::Cancel, [message](AddinUiPort& target) { return target.Ask(message); });
}

void QtUiPort::Post(const UiMessage& message) {
  Queue([message](AddinUiPort& target) { target.Post(message); });
}

SyncPromptAnswer QtUiPort::AskSyncPrompt(const std::string& folderText) {
  return Await(SyncPromptAnswer{}, [folderText](AddinUiPort& target) { return target.AskSyncPrompt(folderText); });
}

bool QtUiPort::ShowServerDetails() {
  return Await(false, [](AddinUiPort& target) { return target.ShowServerDetails(); });
}

bool QtUiPort::ShowLoginDetails() {
  return Await(false, [](AddinUiPort& target) { return target.ShowLoginDetails(); });
}

int QtUiPort::StepStarted(const std::string& text) {
  // The worker waits here because StepEnded() needs the cookie. If the window throws, the worker
  // gets -1 too, and a later StepEnded() passes that -1 on to the target.
  return Await(-1, [text](AddinUiPort& target) { return target.StepStarted(text); });
}

void QtUiPort::StepEnded(int cookie, StepStatus status, const std::string& text) {
  Queue([cookie, status, text](AddinUiPort& target) { target.StepEnded(cookie, status, text); });
}

void QtUiPort::SetLastStepText(const std::string& text) {
  Queue([text](AddinUiPort& target) { target.SetLastStepText(text); });
}

void QtUiPort::SetProgressRange(int range) {
  Queue([range](AddinUiPort& target) { target.SetProgressRange(range); });
}

void QtUiPort::SetProgressPosition(int position) {
  Queue([position](AddinUiPort& target) { target.SetProgressPosition(position); });
}

void QtUiPort::RunStarted() {
  Queue([](AddinUiPort& target) { target.RunStarted(); });
}

void QtUiPort::RunFinished(RunOutcome outcome) {
  Queue([outcome](AddinUiPort& target) { target.RunFinished(outcome); });
}

void QtUiPort::StopAutoSync() {
  Queue([](AddinUiPort& target) { target.StopAutoSync(); });
}

}  // namespace korvel::addin::ui
