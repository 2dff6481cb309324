// SPDX-License-Identifier: Apache-2.0
#pragma once
// A check against the server that a dialog runs without blocking the UI thread: the work (a
// connect, a login) runs on a thread of its own and its result comes back to the dialog on the
// UI thread. The retry dialogs use it, since they open during a run, while the progress window
// must go on painting.
//
// The work gets copies of what it needs and its own connection; it must not touch windows or
// the settings object. The destructor waits for the work to end (bounded by the connection's
// time-outs), so a result never arrives after its dialog is gone.
//
// Thread rule: Start and the destructor on the UI thread; done runs there too.
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace korvel::addin::ui {

struct CheckResult {
  bool ok = false;
  int status = 0;      // the failing call's status
  std::string error;   // what to tell the user when !ok
};

class BackgroundCheck final : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundCheck(QObject* parent = nullptr);
  ~BackgroundCheck() override;

  // Runs work on a thread of its own and then done with its result on this object's thread.
  // False (and nothing started) while a check is busy.
  bool Start(std::function<CheckResult()> work, std::function<void(const CheckResult&)> done);
  bool Busy() const { return busy_; }

 signals:
  // After done ran.
  void finished();

 private:
  std::thread thread_;
  bool busy_ = false;
};

}  // namespace korvel::addin::ui
