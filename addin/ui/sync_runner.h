// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the progress window needs of the synchronisation run: start one on the worker, ask it to
// stop, and whether one is busy. The add-in implements it over its sync worker; tests over a
// double.
//
// Thread rule: called on the UI thread. The run itself reports to the windows through the
// add-in's user-interface port.
namespace korvel::addin::ui {

class SyncRunner {
 public:
  virtual ~SyncRunner() = default;
  // Starts a run on the worker unless one is busy; false when none started. A user start
  // (userStarted) refused because one is busy has shown the busy message by then.
  virtual bool StartSync(bool userStarted) = 0;
  // The user's Cancel: the run stops at its next check.
  virtual void RequestAbort() = 0;
  virtual bool Busy() const = 0;
};

}  // namespace korvel::addin::ui
