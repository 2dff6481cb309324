// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's icon in the desktop's notification area. The main window shows it with its
// menu and learns of a double-click; tests, and desktops without such an area, use a double.
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

namespace korvel::console {

class TrayPort {
 public:
  virtual ~TrayPort() = default;
  // Whether the desktop has a notification area (decides what closing the window does).
  virtual bool Available() const = 0;
  // Shows the icon with its tooltip and right-click menu; onDoubleClick runs on a double-click.
  virtual void Show(const QIcon& icon, const QString& tooltip, QMenu* menu, std::function<void()> onDoubleClick) = 0;
  virtual void Remove() = 0;
};

// QSystemTrayIcon.
std::unique_ptr<TrayPort> MakeSystemTray();

}  // namespace korvel::console
