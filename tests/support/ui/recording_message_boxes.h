// SPDX-License-Identifier: Apache-2.0
#pragma once
// A MessageBoxes double for widget tests: records every box and balloon (object name, title,
// text, the answer given) and answers boxes from a script, in order; with the script used up
// it answers each box's default button.

#include <QString>

#include <deque>
#include <vector>

#include "common/ui/message_boxes.h"

namespace korvel::test {

struct ShownMessage {
  enum class Kind { Box, Balloon };
  Kind kind = Kind::Box;
  QString objectName;  // the box's name, or the name of the control a balloon points at
  QString title;
  QString text;
  common::ui::MessageIcon icon = common::ui::MessageIcon::None;
  common::ui::MessageAnswer answer = common::ui::MessageAnswer::Ok;  // boxes only
};

class RecordingMessageBoxes final : public common::ui::MessageBoxes {
 public:
  common::ui::MessageAnswer ask(QWidget* parent, const common::ui::MessageRequest& request) override;
  void balloon(const common::ui::BalloonRequest& request) override;
  void hideBalloon() override { ++balloons_hidden_; }

  // The answers the next boxes get, in order.
  void Answer(std::initializer_list<common::ui::MessageAnswer> answers);

  const std::vector<ShownMessage>& shown() const { return shown_; }
  const ShownMessage* last() const { return shown_.empty() ? nullptr : &shown_.back(); }
  int balloonsHidden() const { return balloons_hidden_; }
  void Clear() { shown_.clear(); }

 private:
  std::deque<common::ui::MessageAnswer> script_;
  std::vector<ShownMessage> shown_;
  int balloons_hidden_ = 0;
};

}  // namespace korvel::test
