// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSyncProgress: the add-in's one progress window ("Synchronize"). A modeless window with the
// run's bar and its list of steps, Hide, Cancel and a details toggle, and two options (show
// progress on synchronisation, hide on completion). While a run goes on hidden, an animated
// icon in the desktop's notification area stands for it (TrayIcon), with a failure picture
// after a run that failed. The window also owns the automatic-sync timer, which starts runs
// every few minutes while the add-in is configured.
//
// Modes: Hidden (no run shown), Shown (the window), Tray (hidden with the busy icon),
// TrayFailed (hidden with the failure icon). Where the desktop has no notification area
// (TrayIcon::IsAvailable() false, e.g. offscreen), the tray modes keep the window minimised
// instead of hidden and show the busy frames and the failure picture as its window icon, so
// nothing the tray does is lost: the person restores the window from the taskbar, and Cancel
// and the step list are in it.
//
// Entry points for the add-in host: build one window at start-up (it arms the timer), call
// StartSync() for the Synchronize command, StopAutoSyncTimer()/SetAutoSyncTimer(true) around the
// settings sheet, and CloseOwnedDialogs() then RemoveTrayIcon() when the add-in unloads. The
// engine reaches it through WindowsPort (windows_port.h), behind the QtUiPort.
//
// Thread rule: UI thread only.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdint>

#include "addin/addin_config.h"
#include "addin/interface_table.h"
#include "addin/ui/sync_runner.h"
#include "addin/ui/tray_icon.h"
#include "addin/ui_port.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace korvel::addin::ui {

// Milliseconds between automatic runs for an interval in minutes: computed in 64 bits and kept
// between one minute and the longest interval a timer takes (about 24.8 days).
int AutoSyncIntervalMs(std::int64_t minutes);

// The data role of a step row that holds its StepStatus as an int.
inline constexpr int kStepStatusRole = 0x0100 + 1;  // Qt::UserRole + 1

class CSyncProgress final : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Hidden, Shown, Tray, TrayFailed };

  // Builds the window hidden and arms the automatic-sync timer. The settings give the two
  // options and the interval; git is where the options are saved.
  CSyncProgress(CAddinConfig& config, CGIT& git, SyncRunner& runner, TrayIcon& tray, QWidget* parent = nullptr);
  ~CSyncProgress() override;

  // --- Commands ---------------------------------------------------------------------------
  // A user start: a run unless one is busy (the runner shows why not), then the window or the
  // tray as the "show progress" option says.
  void StartSync();
  // The window, normal and in front; the options from the settings; no tray icon.
  void ShowWindowMode();
  // Hidden with the animated tray icon (or minimised with an animated window icon).
  void TrayMode();
  // Only while hidden: the failure picture in place of the animation.
  void ShowFailureIcon();
  // Hide, the close box and Escape: during a run the tray, otherwise hidden.
  void OnHide();
  // Shows or hides the step list.
  void ToggleDetails();
  // Arms the timer with the settings' interval when the add-in is configured and on is set;
  // otherwise stops it.
  void SetAutoSyncTimer(bool on);
  void StopAutoSyncTimer() { SetAutoSyncTimer(false); }
  void RemoveTrayIcon();
  // Rejects every dialog open over this window (a prompt or retry dialog the run asked for).
  void CloseOwnedDialogs();
  // The automatic-sync timer's tick: a run when the add-in is configured and none is busy, in
  // the tray unless the window is shown.
  void OnAutoSyncTimer();

  // --- What the run reports (through WindowsPort) -------------------------------------------
  int AddStep(const QString& text);
  void EndStep(int cookie, StepStatus status, const QString& text);
  void SetLastStepText(const QString& text);
  void SetProgressRange(int range);
  void SetProgressPosition(int position);
  // The list emptied, the timer stopped, Cancel enabled.
  void OnRunStarted();
  // Cancel disabled; the window, tray and timer as the outcome says.
  void OnRunFinished(RunOutcome outcome);

  // --- State --------------------------------------------------------------------------------
  Mode mode() const { return mode_; }
  bool runActive() const { return runActive_; }
  bool detailsShown() const;
  const QTimer& autoSyncTimer() const { return autoSync_; }
  const QTimer& animationTimer() const { return animation_; }
  // The tray's picture (or the window icon's in the fallback) while in a tray mode.
  TrayIcon::Picture picture() const { return picture_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void OnAnimationTimer();
  void OnCancelClicked();
  void OnOptionClicked();
  void ShowPicture(TrayIcon::Picture picture);
  void HideToTray();

  CAddinConfig& config_;
  CGIT& git_;
  SyncRunner& runner_;
  TrayIcon& tray_;
  QProgressBar* bar_ = nullptr;
  QPushButton* hide_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* details_ = nullptr;
  QCheckBox* showProgress_ = nullptr;
  QCheckBox* autoHide_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QTimer autoSync_;
  QTimer animation_;
  QIcon windowIcon_;
  Mode mode_ = Mode::Hidden;
  TrayIcon::Picture picture_ = TrayIcon::Picture::Busy1;
  int frame_ = 0;
  int fullHeight_ = 0;
  bool runActive_ = false;
};

}  // namespace korvel::addin::ui
