// SPDX-License-Identifier: Apache-2.0
#pragma once
// Draws the host's command bars (platform/host/command_bars.h) in the main window: the active
// menu bar as the window's menu bar (each pop-up a menu, pop-ups inside it sub-menus), every
// other visible bar as a tool bar named after the bar. A click calls the button's Execute.
//
// The model says when it changed; the view draws everything again from it on the next turn of
// the event loop (never inside a click, which may change the bars itself). Refresh() draws at
// once.
//
// Object names: a tool bar has its bar's name, a menu "Menu:" and its control's caption, a
// button's action "Button:" and its caption (without '&').
//
// Thread rule: UI thread only.
#include <QObject>

#include <memory>

#include "platform/host/command_bars.h"

class QMainWindow;
class QMenu;
class QToolBar;
class QAction;

namespace korvel::host {

class CommandBarView final : public QObject {
  Q_OBJECT

 public:
  CommandBarView(platform::host::CommandBars& bars, QMainWindow& window);
  ~CommandBarView() override;

  void Refresh();

 private:
  void Schedule();
  void FillMenu(QMenu& menu, const platform::host::CommandBarControls& controls);
  QAction* MakeAction(const std::shared_ptr<platform::host::CommandBarControl>& control, QObject* parent);

  platform::host::CommandBars& bars_;
  QMainWindow& window_;
  std::vector<QToolBar*> toolBars_;
  bool scheduled_ = false;
};

}  // namespace korvel::host
