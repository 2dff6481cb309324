// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small ribbon: tabs (categories) of panels, each a row of command buttons with the panel's
// title below. Every button and sub-item carries a command id; choosing one emits
// commandTriggered with it. Buttons are named "command<id>" so that tests find them.
#include <QTabWidget>

#include <map>
#include <vector>

class QToolButton;
class QMenu;
class QHBoxLayout;

namespace korvel::console {

class RibbonPanel;

class Ribbon final : public QTabWidget {
  Q_OBJECT

 public:
  explicit Ribbon(QWidget* parent = nullptr);

  QWidget* AddCategory(const QString& title);
  RibbonPanel* AddPanel(QWidget* category, const QString& title);
  // A large button shows its icon above its text; a small one beside it.
  QToolButton* AddButton(RibbonPanel* panel, int command, const QString& text, const QIcon& icon, bool large);
  void AddSeparator(RibbonPanel* panel);
  // A small button at the right end of the row of tabs, named "corner<command>".
  QToolButton* AddCornerButton(int command, const QString& tip, const QIcon& icon);
  // Closes a category's row of panels, so that they keep to the left.
  void FinishCategory(QWidget* category);

  // The sub-items of a button (none: a plain button). With a split button a click runs the
  // button's own command and its arrow opens the sub-items; otherwise a click opens them.
  struct SubItem {
    int command;
    QString text;
    QString tip = {};  // empty: none
  };
  void SetSubItems(QToolButton* button, const std::vector<SubItem>& items, bool split);

  QToolButton* button(int command) const;
  // The sub-item action of a button's menu, by command id (null when it has none).
  QAction* subItem(int buttonCommand, int command) const;

 signals:
  void commandTriggered(int command);

 private:
  std::map<int, QToolButton*> buttons_;
};

class RibbonPanel final : public QWidget {
  Q_OBJECT
 public:
  RibbonPanel(const QString& title, QWidget* parent);
  QHBoxLayout* row() const { return row_; }

 private:
  QHBoxLayout* row_;
};

}  // namespace korvel::console
