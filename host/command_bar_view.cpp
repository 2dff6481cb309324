// SPDX-License-Identifier: Apache-2.0
#include "host/command_bar_view.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace korvel::host {
namespace {

namespace ph = platform::host;

QString PlainCaption(const std::string& caption) { return QString::fromStdString(caption).remove('&'); }

QIcon FaceIcon(const ph::FaceImage& face) {
  if (face.bytes.empty()) return {};
  QPixmap pixmap;
  if (!pixmap.loadFromData(face.bytes.data(), static_cast<uint>(face.bytes.size()))) return {};
  return QIcon(pixmap);
}

// An old menu or tool bar goes at the next turn of the event loop (a click may be running in
// it); until then it answers to no name, so that nobody finds it in place of its successor.
void Retire(QObject* object) {
  object->setObjectName(QString());
  for (QObject* child : object->findChildren<QObject*>()) child->setObjectName(QString());
  object->deleteLater();
}

}  // namespace

CommandBarView::CommandBarView(ph::CommandBars& bars, QMainWindow& window) : bars_(bars), window_(window) {
  bars_.SetChangeHandler([this] { Schedule(); });
  Refresh();
}

CommandBarView::~CommandBarView() { bars_.SetChangeHandler(nullptr); }

void CommandBarView::Schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

QAction* CommandBarView::MakeAction(const std::shared_ptr<ph::CommandBarControl>& control, QObject* parent) {
  auto* button = control->AsButton();
  auto* action = new QAction(QString::fromStdString(control->Caption()), parent);
  // A tool bar button shows the caption as it stands (by default Qt drops a trailing "...").
  action->setIconText(QString::fromStdString(control->Caption()));
  action->setObjectName("Button:" + PlainCaption(control->Caption()));
  action->setToolTip(QString::fromStdString(control->TooltipText().empty() ? control->Caption() : control->TooltipText()));
  action->setEnabled(control->Enabled());
  action->setVisible(control->Visible());
  if (button) {
    const QIcon icon = FaceIcon(button->Face());
    const bool showIcon = button->Style() != ph::ButtonStyle::kCaption;
    if (showIcon) action->setIcon(icon);
  }
  std::weak_ptr<ph::CommandBarControl> weak = control;
  QObject::connect(action, &QAction::triggered, this, [weak] {
    auto alive = weak.lock();
    if (alive && alive->AsButton()) alive->AsButton()->Execute();
  });
  return action;
}

void CommandBarView::FillMenu(QMenu& menu, const ph::CommandBarControls& controls) {
  for (const auto& control : controls.All()) {
    if (!control->Visible()) continue;
    if (control->BeginGroup() && !menu.isEmpty()) menu.addSeparator();
    if (auto* popup = control->AsPopup()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(control->Caption()));
      sub->setObjectName("Menu:" + PlainCaption(control->Caption()));
      sub->setEnabled(control->Enabled());
      FillMenu(*sub, popup->Controls());
    } else {
      menu.addAction(MakeAction(control, &menu));
    }
  }
}

void CommandBarView::Refresh() {
  scheduled_ = false;
  // A click may have opened a modal dialog whose loop runs this: the menus and tool bars it
  // came from must outlive it, so they are drawn again once it closed.
  if (QApplication::activeModalWidget()) {
    scheduled_ = true;
    QTimer::singleShot(100, this, [this] { Refresh(); });
    return;
  }
  // The menu bar.
  QMenuBar* menuBar = window_.menuBar();
  for (QAction* old : menuBar->actions()) {
    menuBar->removeAction(old);
    if (QMenu* menu = old->menu()) Retire(menu);
    Retire(old);
  }
  if (auto menu = bars_.ActiveMenuBar()) {
    for (const auto& control : menu->Controls().All()) {
      if (!control->Visible()) continue;
      if (auto* popup = control->AsPopup()) {
        auto* top = new QMenu(QString::fromStdString(control->Caption()), menuBar);
        top->setObjectName("Menu:" + PlainCaption(control->Caption()));
        top->setEnabled(control->Enabled());
        FillMenu(*top, popup->Controls());
        menuBar->addMenu(top);
      } else {
        menuBar->addAction(MakeAction(control, menuBar));
      }
    }
  }
  // The tool bars.
  for (QToolBar* old : toolBars_) {
    window_.removeToolBar(old);
    Retire(old);
  }
  toolBars_.clear();
  for (const auto& bar : bars_.All()) {
    if (bar == bars_.ActiveMenuBar() || !bar->Visible()) continue;
    auto* toolBar = new QToolBar(QString::fromStdString(bar->Name()), &window_);
    toolBar->setObjectName(QString::fromStdString(bar->Name()));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const Qt::ToolBarArea area = bar->Position() == ph::BarPosition::kLeft     ? Qt::LeftToolBarArea
                                 : bar->Position() == ph::BarPosition::kRight  ? Qt::RightToolBarArea
                                 : bar->Position() == ph::BarPosition::kBottom ? Qt::BottomToolBarArea
                                                                               : Qt::TopToolBarArea;
    for (const auto& control : bar->Controls().All()) {
      if (control->BeginGroup() && !toolBar->actions().isEmpty()) toolBar->addSeparator();
      if (auto* popup = control->AsPopup()) {
        auto* menu = new QMenu(QString::fromStdString(control->Caption()), toolBar);
        menu->setObjectName("Menu:" + PlainCaption(control->Caption()));
        FillMenu(*menu, popup->Controls());
        QAction* action = toolBar->addAction(QString::fromStdString(control->Caption()));
        action->setMenu(menu);
        action->setVisible(control->Visible());
        action->setEnabled(control->Enabled());
      } else {
        QAction* action = MakeAction(control, toolBar);
        toolBar->addAction(action);
        // A menu always shows the caption; a tool bar button as its style says (an icon-only
        // button keeps the caption as its tool tip).
        if (auto* widget = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
          const auto style = control->AsButton()->Style();
          widget->setToolButtonStyle(style == ph::ButtonStyle::kIcon      ? Qt::ToolButtonIconOnly
                                     : style == ph::ButtonStyle::kCaption ? Qt::ToolButtonTextOnly
                                                                          : Qt::ToolButtonTextBesideIcon);
        }
      }
    }
    window_.addToolBar(area, toolBar);
    toolBars_.push_back(toolBar);
  }
}

}  // namespace korvel::host
