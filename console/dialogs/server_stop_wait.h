// SPDX-License-Identifier: Apache-2.0
#pragma once
// Stops a running server for the configuration wizard and the compaction without blocking the
// window: asks the server program to stop once, then tests from a timer whether the server still
// runs, until it has stopped or the time is up (ten seconds unless a test says otherwise).
//
// Thread rule: UI thread only. finished is emitted once, always from the event loop, never from
// within Start.
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include "console/dialogs/server_control.h"

namespace korvel::console {

class ServerStopWait final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{10000};
  static constexpr std::chrono::milliseconds kPollInterval{100};

  explicit ServerStopWait(ServerControl& server, QObject* parent = nullptr);

  void SetLimit(std::chrono::milliseconds limit) { limit_ = limit; }
  // Asks the server to stop when it runs; a server that does not run counts as stopped.
  void Start();

 signals:
  // stopped: no server runs any more. error: why it did not stop (the stop request's own
  // failure, or that it still ran when the time was up).
  void finished(bool stopped, const QString& error);

 private:
  void Poll();

  ServerControl& server_;
  QTimer timer_;
  std::chrono::milliseconds limit_ = kDefaultLimit;
  std::chrono::steady_clock::time_point deadline_;
  QString requestError_;
};

}  // namespace korvel::console
