// SPDX-License-Identifier: Apache-2.0
#pragma once
// SIGTERM and SIGINT (a session that logs out, Ctrl-C in a terminal) as a request to close
// KorvelHost the way a person closes its window, so that the add-ins' tear-down runs.
//
// The handlers only write the signal's number to a pipe; the object reads it on the UI thread
// and emits requested(). A second signal of either kind, once the first was taken, ends the
// process at once (the handlers reset themselves), so that a close that does not come to an
// end can still be cut short.
//
// One object per process, made on the UI thread after the application object; the handlers
// it replaced come back when it goes.
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace korvel::host {

class QuitSignals final : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Whether the handlers are in place (a pipe could be made).
  bool installed() const { return installed_; }

 signals:
  void requested(int signalNumber);

 private:
  void Read();

  bool installed_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvel::host
