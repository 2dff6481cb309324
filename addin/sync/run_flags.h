// SPDX-License-Identifier: Apache-2.0
#pragma once
// The flags one run shares with the user interface, and the conflict answer it keeps.
#include <atomic>
#include <mutex>

namespace korvel::addin {

class CServerConnection;

// The connection of the run in progress, so that another thread can end its waits for the
// server at once (a tear-down that must not wait for a reply time-out). A connection attached
// after Interrupt is interrupted as it is attached.
class RunInterrupt {
 public:
  void Attach(CServerConnection* connection);
  void Detach();
  void Interrupt();
  // A new run: not interrupted.
  void Reset();
  bool interrupted() const;

 private:
  mutable std::mutex mutex_;
  CServerConnection* connection_ = nullptr;
  bool interrupted_ = false;
};

// busy: a run is active (taken with a compare-and-set by the one who starts it); abort: the
// user asked the run to stop (the progress window's Cancel, the tray menu, the sync prompt).
struct RunFlags {
  std::atomic<bool> busy{false};
  std::atomic<bool> abort{false};
  RunInterrupt interrupt;
};

// "Do this for all folders" of the sync prompt, for the rest of the run; worker only.
struct RememberedAnswer {
  bool forAllFolders = false;
  bool answer = false;
};

}  // namespace korvel::addin
