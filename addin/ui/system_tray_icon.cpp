// SPDX-License-Identifier: Apache-2.0
// The notification-area icon of the desktop: QSystemTrayIcon with the "Tray" menu.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "addin/ui/addin_icons.h"
#include "addin/ui/tray_icon.h"

namespace korvel::addin::ui {
namespace {

// Shows the run's picture in the notification area and turns clicks on the icon and its menu into
// the signals of TrayIcon, so a listener needs to know nothing of QSystemTrayIcon. The constructor
// makes the menu and the connections once. Show then changes the picture and tool tip of the same
// icon, and Remove only hides it, so everything is still in place for the next Show.
class SystemTrayIcon final : public TrayIcon {
 public:
  explicit SystemTrayIcon(QObject* parent) : TrayIcon(parent), icon_(this) {
    menu_.setObjectName(QStringLiteral("234"));
    QAction* show = menu_.addAction(QStringLiteral("Show Progress"));
    show->setObjectName(QStringLiteral("32768"));
    menu_.addSeparator();
    QAction* cancel = menu_.addAction(QStringLiteral("Cancel Synchronize"));
    cancel->setObjectName(QStringLiteral("32770"));
    connect(show, &QAction::triggered, this, &TrayIcon::showProgressChosen);
    connect(cancel, &QAction::triggered, this, &TrayIcon::cancelChosen);
    // The icon does not take ownership of the menu, so the menu has to be a member here.
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Qt reports single, middle and context clicks through the same signal; those are ignored
      // here.
      if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
    });
  }

  bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void Show(Picture picture, const QString& toolTip) override {
    // A busy picture's enum value is its frame number: Busy1 gives 0, Busy3 gives 2. Failed would
    // give 3, so it is sorted out first.
    icon_.setIcon(picture == Picture::Failed ? FailureIcon() : BusyIcon(static_cast<int>(picture)));
    icon_.setToolTip(toolTip);
    icon_.show();
  }

  void Remove() override { icon_.hide(); }
  bool IsShown() const override { return icon_.isVisible(); }

 private:
  QMenu menu_;  // before the icon, which holds it
  QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayIcon> MakeSystemTrayIcon(QObject* parent) { return std::make_unique<SystemTrayIcon>(parent); }

}  // namespace korvel::addin::ui
