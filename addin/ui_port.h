// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's user-interface port: everything the engine (settings, login, synchronisation)
// needs from a person goes through this one interface. The engine builds without Qt; the
// windows of addin/ui implement the port with Qt, korvel-store with the terminal, and tests
// with tests/support/addin/recording_ui_port.h.
//
// Threads. Every call may come from the synchronisation worker thread or from the UI thread.
// A form that owns windows runs a call that arrives on the UI thread at once, and hands a
// call from any other thread to the UI thread with one blocking queued call, so the caller
// sees the answer exactly as if it had run the window itself. Only Post() never waits: it
// queues the message and returns at once, so that code holding a lock (a log sink) can use it.
// The engine calls the port without holding any lock of its own that the UI thread could
// want (the settings mutex in particular), so a blocking call never deadlocks.
//
// Tear-down. Once the form is shut down (the add-in is unloading), every pending call and
// every later one returns at once with UiAnswer::Cancel (questions), false (the retry
// dialogs), the Cancel answer of the sync prompt, or does nothing (progress). Callers treat
// Cancel as "no" for every question, so a shut-down port never makes the engine delete,
// overwrite or retry anything.
//
// Texts are UTF-8, as the engine keeps them; titles default to the add-in's caption.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::addin {

// The caption of every message box of the add-in.
inline constexpr std::string_view kAddinCaption = "Korvel Client Add-In";

enum class UiIcon { None, Information, Warning, Error, Question };

enum class UiButtons { Ok, OkCancel, YesNo, YesNoCancel };

enum class UiAnswer { Ok, Cancel, Yes, No };

// The window a box or dialog belongs to: the host's active window (start-up, commands, the
// wizard) or the progress window (anything a run asks).
enum class UiOwner { ActiveWindow, ProgressWindow };

struct UiMessage {
  // Names the box (its object name in the Qt form), so that a test can tell two boxes of one
  // title apart: "ServerGuidChanged", "UnknownUser", "LogError", ...
  std::string id;
  std::string title = std::string(kAddinCaption);
  std::string text;
  UiIcon icon = UiIcon::Information;
  UiButtons buttons = UiButtons::Ok;
  UiAnswer defaultAnswer = UiAnswer::Ok;
  UiOwner owner = UiOwner::ActiveWindow;
};

// The answer of the sync prompt (the "Item conflicts" dialog): which button closed it, and
// whether "Do this for all folders" was ticked. Closing it with its close box is Cancel.
struct SyncPromptAnswer {
  enum class Button { Continue = 6, Ignore = 7, Cancel = 2 };
  Button button = Button::Cancel;
  bool forAllFolders = false;
};

// How a run ended, for the progress window and the automatic-sync timer.
enum class RunOutcome {
  Succeeded,  // re-arm the timer; hide the window (and its tray icon) when it is hidden or
              // set to hide on completion
  GaveUp,     // the user gave up the connection (-2): hide, remove the tray icon, timer off
  Failed,     // any other result: the failure icon in the tray when the window is hidden
};

// The state a progress step ends in.
enum class StepStatus { Started = 1, Succeeded = 2, Failed = 3 };

class AddinUiPort {
 public:
  virtual ~AddinUiPort() = default;

  // --- Messages and questions -----------------------------------------------------------
  // Shows a modal box and returns the button chosen; closing it without a choice answers
  // Cancel where the buttons have one, else No, else Ok.
  virtual UiAnswer Ask(const UiMessage& message) = 0;
  // Shows a box without waiting for it (errors and warnings of the log while the message-box
  // sink is attached). Never blocks, from any thread, whatever locks the caller holds.
  virtual void Post(const UiMessage& message) = 0;

  // --- Dialogs ----------------------------------------------------------------------------
  // The sync prompt for one folder; folderText is the folder's display text ("Tasks", or
  // "Amy Pond(amy): Tasks" for another owner's folder).
  virtual SyncPromptAnswer AskSyncPrompt(const std::string& folderText) = 0;
  // The "Server details" retry dialog. It tests the typed address and port itself and, on
  // OK, has saved them (address, port or SSL port, the secure-connection switch) before it
  // returns true. false: the user cancelled.
  virtual bool ShowServerDetails() = 0;
  // The "Login details" retry dialog. It tests the typed password with a login of its own
  // and, on OK, has saved it before it returns true. false: the user cancelled.
  virtual bool ShowLoginDetails() = 0;

  // --- Progress (the progress window's step list and bar) ---------------------------------
  // A new last row for a step that started; returns its cookie for StepEnded (-1 when no
  // window shows steps).
  virtual int StepStarted(const std::string& text) = 0;
  // The row of the cookie is marked succeeded or failed, and gets the text when one is given.
  virtual void StepEnded(int cookie, StepStatus status, const std::string& text) = 0;
  // Replaces the text of the last row ("Synchronize Tasks folder... 3/10").
  virtual void SetLastStepText(const std::string& text) = 0;
  // The bar runs from 0 to range; position 0.
  virtual void SetProgressRange(int range) = 0;
  virtual void SetProgressPosition(int position) = 0;

  // --- The run and the automatic-sync timer -----------------------------------------------
  // A run starts on the worker: the step list is emptied, the timer stopped and the
  // progress window's Cancel enabled.
  virtual void RunStarted() = 0;
  // The run ended: Cancel is disabled and the window and timer follow the outcome.
  virtual void RunFinished(RunOutcome outcome) = 0;
  // Stops the automatic-sync timer until the settings or a restart arm it again (the
  // on-failure choice "disable automatic synchronisation").
  virtual void StopAutoSync() = 0;
};

// A port that shows nothing and answers as a port that is shut down: Cancel to every question
// and dialog, no step rows, everything else ignored. Ports that serve only some calls derive
// from it and override those.
class SilentUiPort : public AddinUiPort {
 public:
  UiAnswer Ask(const UiMessage&) override { return UiAnswer::Cancel; }
  void Post(const UiMessage&) override {}
  SyncPromptAnswer AskSyncPrompt(const std::string&) override { return {}; }
  bool ShowServerDetails() override { return false; }
  bool ShowLoginDetails() override { return false; }
  int StepStarted(const std::string&) override { return -1; }
  void StepEnded(int, StepStatus, const std::string&) override {}
  void SetLastStepText(const std::string&) override {}
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void RunStarted() override {}
  void RunFinished(RunOutcome) override {}
  void StopAutoSync() override {}
};

// What a box with these buttons answers when it is closed without a choice: Cancel where the
// buttons have one, else No, else Ok. (A shut-down port answers Cancel to every question.)
UiAnswer EscapeAnswer(UiButtons buttons);

}  // namespace korvel::addin
