// SPDX-License-Identifier: Apache-2.0
#pragma once
// The progress window's icon in the desktop's notification area, with its menu ("Show
// Progress", "Cancel Synchronize"). The window talks to this interface only, so that a test
// puts a double in its place, and a desktop without a notification area (or the offscreen
// platform) is told apart by IsAvailable(): the window then shows in its own taskbar entry what
// the tray would show (tray_fallback in sync_progress_window.h).
//
// Thread rule: UI thread only.
#include <QObject>
#include <QString>

#include <memory>

namespace korvel::addin::ui {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // What the icon shows: the three frames of a run in progress, or a failed run.
  enum class Picture { Busy1, Busy2, Busy3, Failed };

  using QObject::QObject;

  // Whether the desktop has a notification area now.
  virtual bool IsAvailable() const = 0;
  // Puts the icon in the notification area (or changes its picture) with the tool tip.
  virtual void Show(Picture picture, const QString& toolTip) = 0;
  // Takes the icon away; harmless when it is not shown.
  virtual void Remove() = 0;
  virtual bool IsShown() const = 0;

 signals:
  // A double click with the left button.
  void doubleClicked();
  // The menu's "Show Progress" and "Cancel Synchronize".
  void showProgressChosen();
  void cancelChosen();
};

// The icon of the desktop (QSystemTrayIcon) with the menu on the right button.
std::unique_ptr<TrayIcon> MakeSystemTrayIcon(QObject* parent = nullptr);

}  // namespace korvel::addin::ui
