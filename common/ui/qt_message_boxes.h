#pragma once
// MessageBoxes over QMessageBox (plain text) for the running programs. The balloon is shown
// by the presenter set with SetBalloonPresenter, else as a tool tip at the control.

#include <functional>

#include "common/ui/message_boxes.h"

namespace korvel::common::ui {

class QtMessageBoxes final : public MessageBoxes {
 public:
  using BalloonPresenter = std::function<void(const BalloonRequest&)>;

  MessageAnswer ask(QWidget* parent, const MessageRequest& request) override;
  void balloon(const BalloonRequest& request) override;
  void hideBalloon() override;

  void SetBalloonPresenter(BalloonPresenter show, std::function<void()> hide);

 private:
  BalloonPresenter show_balloon_;
  std::function<void()> hide_balloon_;
};

}  // namespace korvel::common::ui
