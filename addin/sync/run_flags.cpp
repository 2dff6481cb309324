// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/run_flags.h"

#include "addin/server_connection.h"

namespace korvel::addin {

// Passes an interrupt from one thread to the connection another thread uses. One mutex covers
// pointer and flag, so Interrupt either reaches the attached connection or leaves the flag for
// Attach to act on; Detach keeps the flag.
void RunInterrupt::Attach(CServerConnection* connection) {
  std::lock_guard lock(mutex_);
  connection_ = connection;
  if (interrupted_ && connection_) connection_->Interrupt();
}

void RunInterrupt::Detach() {
  std::lock_guard lock(mutex_);
  connection_ = nullptr;
}

void RunInterrupt::Interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  if (connection_) connection_->Interrupt();
}

void RunInterrupt::Reset() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

bool RunInterrupt::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

}  // namespace korvel::addin
