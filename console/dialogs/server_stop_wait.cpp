// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_stop_wait.h"

namespace korvel::console {

// Sends one stop request and then polls the server from a timer until it is gone or the deadline
// passes. Start records the deadline and triggers the first Poll, and Poll ends the timer and
// emits the result. A failed request does not end the wait: its error is kept and reported only if
// the server still runs at the deadline.
ServerStopWait::ServerStopWait(ServerControl& server, QObject* parent) : QObject(parent), server_(server) {
  timer_.setInterval(kPollInterval);
  connect(&timer_, &QTimer::timeout, this, &ServerStopWait::Poll);
}

void ServerStopWait::Start() {
  requestError_.clear();
  if (server_.IsRunning()) {
    std::string error;
    if (!server_.RequestStop(error)) requestError_ = QString::fromStdString(error);
  }
  deadline_ = std::chrono::steady_clock::now() + limit_;
  timer_.start(0);  // the first test from the event loop, so that finished never comes from Start
}

void ServerStopWait::Poll() {
  // start(0) also changed the timer's interval to 0; without this line Poll would run on every
  // pass of the event loop.
  timer_.setInterval(kPollInterval);
  // Tested before the deadline, so a server found stopped after the time is up still counts as
  // stopped.
  if (!server_.IsRunning()) {
    timer_.stop();
    emit finished(true, {});
    return;
  }
  if (std::chrono::steady_clock::now() < deadline_) return;
  timer_.stop();
  emit finished(false, requestError_.isEmpty() ? QStringLiteral("The server did not stop.") : requestError_);
}

}  // namespace korvel::console
