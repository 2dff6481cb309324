// SPDX-License-Identifier: Apache-2.0
#include "console/ribbon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::console {

// Builds a tabbed bar of command buttons from nested layouts: a category is a tab page with a
// horizontal layout, a panel is a box in it, and the panel's row holds the buttons. Callers make a
// category, then its panels, then their buttons and sub-items. Clicks on buttons, corner buttons
// and menu items all end in the one commandTriggered signal. The buttons_ map keeps the panel
// buttons by command for later lookup.
RibbonPanel::RibbonPanel(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  row_ = new QHBoxLayout;
  row_->setSpacing(2);
  layout->addLayout(row_, 1);
  auto* label = new QLabel(title, this);
  label->setAlignment(Qt::AlignHCenter);
  label->setStyleSheet(QStringLiteral("color: #555555;"));
  layout->addWidget(label);
}

Ribbon::Ribbon(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("ribbon"));
  setDocumentMode(true);
  // The fixed vertical policy holds the ribbon at its hinted height, so a taller window gives the
  // extra space to other widgets.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* Ribbon::AddCategory(const QString& title) {
  auto* category = new QWidget(this);
  auto* layout = new QHBoxLayout(category);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  addTab(category, title);
  return category;
}

// Call this after the category's last AddPanel: a panel added later would land to the right of the
// stretch. The cast relies on the layout that AddCategory made.
void Ribbon::FinishCategory(QWidget* category) {
  static_cast<QHBoxLayout*>(category->layout())->addStretch(1);
}

RibbonPanel* Ribbon::AddPanel(QWidget* category, const QString& title) {
  auto* layout = static_cast<QHBoxLayout*>(category->layout());
  // A line goes before every panel but the first: three panels give five layout items, panel,
  // line, panel, line, panel.
  if (layout->count() > 0) {
    auto* line = new QFrame(category);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
  }
  auto* panel = new RibbonPanel(title, category);
  layout->addWidget(panel);
  return panel;
}

QToolButton* Ribbon::AddButton(RibbonPanel* panel, int command, const QString& text, const QIcon& icon, bool large) {
  auto* button = new QToolButton(panel);
  button->setObjectName(QStringLiteral("command%1").arg(command));
  button->setText(text);
  button->setIcon(icon);
  button->setAutoRaise(true);
  button->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
  button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
  button->setMinimumWidth(large ? 56 : 0);
  panel->row()->addWidget(button, 0, large ? Qt::Alignment() : Qt::AlignTop);
  connect(button, &QToolButton::clicked, this, [this, command] { emit commandTriggered(command); });
  // A second button with the same command takes over the entry, and button() then returns the
  // newer one. Corner buttons are not entered here.
  buttons_[command] = button;
  return button;
}

QToolButton* Ribbon::AddCornerButton(int command, const QString& tip, const QIcon& icon) {
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("corner%1").arg(command));
  button->setIcon(icon);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  connect(button, &QToolButton::clicked, this, [this, command] { emit commandTriggered(command); });
  setCornerWidget(button, Qt::TopRightCorner);
  return button;
}

void Ribbon::AddSeparator(RibbonPanel* panel) {
  auto* line = new QFrame(panel);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  panel->row()->addWidget(line);
}

void Ribbon::SetSubItems(QToolButton* button, const std::vector<SubItem>& items, bool split) {
  QMenu* old = button->menu();
  button->setMenu(nullptr);
  // Deletion waits for the event loop, so a command chosen in the old menu can replace that menu
  // while its action is still emitting.
  if (old != nullptr) old->deleteLater();
  if (items.empty()) {
    button->setPopupMode(QToolButton::DelayedPopup);
    return;
  }
  auto* menu = new QMenu(button);
  menu->setObjectName(button->objectName() + QStringLiteral("Menu"));
  for (const SubItem& item : items) {
    QAction* action = menu->addAction(item.text);
    action->setObjectName(QStringLiteral("command%1").arg(item.command));
    if (!item.tip.isEmpty()) {
      action->setToolTip(item.tip);
      // QMenu shows no action tooltips by default; one item with a tip turns them on for the whole
      // menu.
      menu->setToolTipsVisible(true);
    }
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
  }
  button->setMenu(menu);
  button->setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}

QToolButton* Ribbon::button(int command) const {
  const auto found = buttons_.find(command);
  return found == buttons_.end() ? nullptr : found->second;
}

QAction* Ribbon::subItem(int buttonCommand, int command) const {
  QToolButton* owner = button(buttonCommand);
  if (owner == nullptr || owner->menu() == nullptr) return nullptr;
  // The search stays inside this button's menu because panel buttons carry the same "command"
  // names.
  return owner->menu()->findChild<QAction*>(QStringLiteral("command%1").arg(command));
}

}  // namespace korvel::console
