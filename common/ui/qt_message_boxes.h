// SPDX-License-Identifier: Apache-2.0
#pragma once
// MessageBoxes over QMessageBox (plain text) and the balloon tip (balloon_tip.h) for the running
// programs.

#include "common/ui/message_boxes.h"

namespace korvel::common::ui {

class QtMessageBoxes final : public MessageBoxes {
 public:
  MessageAnswer ask(QWidget* parent, const MessageRequest& request) override;
  void balloon(const BalloonRequest& request) override;
  void hideBalloon() override;
};

}  // namespace korvel::common::ui
