// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/background_check.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace korvel::addin::ui {

BackgroundCheck::BackgroundCheck(QObject* parent) : QObject(parent) {}

BackgroundCheck::~BackgroundCheck() {
  if (thread_.joinable()) thread_.join();
}

bool BackgroundCheck::Start(std::function<CheckResult()> work, std::function<void(const CheckResult&)> done) {
  if (busy_) return false;
  if (thread_.joinable()) thread_.join();  // the previous check has handed its result back
  busy_ = true;
  thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
    CheckResult result;
    try {
      result = work();
    } catch (const std::exception& e) {
      result = CheckResult{false, 0, e.what()};
    } catch (...) {
      result = CheckResult{false, 0, "The check failed."};
    }
    // Dropped by Qt when this object is gone by then; the destructor joins first, so `this`
    // is alive while the call is queued.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result), done = std::move(done)] {
          busy_ = false;
          done(result);
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace korvel::addin::ui
