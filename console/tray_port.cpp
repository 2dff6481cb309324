// SPDX-License-Identifier: Apache-2.0
#include "console/tray_port.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace korvel::console {

namespace {

// Wraps one QSystemTrayIcon, made at the first Show and reused after that. Show may be called
// again to change the icon, tooltip, menu or handler.
class SystemTray final : public TrayPort {
 public:
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void Show(const QIcon& icon, const QString& tooltip, QMenu* menu, std::function<void()> onDoubleClick) override {
    if (!icon_) icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setIcon(icon);
    icon_->setToolTip(tooltip);
    // The tray icon does not take ownership of the menu, so the caller must keep it alive.
    icon_->setContextMenu(menu);
    // Drops the handler of an earlier Show; otherwise a double-click would run both the old and
    // the new one.
    QObject::disconnect(icon_.get(), &QSystemTrayIcon::activated, nullptr, nullptr);
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [onDoubleClick](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick) onDoubleClick();
                     });
    icon_->show();
  }

  void Remove() override {
    // Only hides the icon, so a later Show can bring it back.
    if (icon_) icon_->hide();
  }

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

std::unique_ptr<TrayPort> MakeSystemTray() { return std::make_unique<SystemTray>(); }

}  // namespace korvel::console
