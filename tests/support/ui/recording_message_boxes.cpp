// SPDX-License-Identifier: Apache-2.0
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::test {

// Stands in for real message boxes: ask takes the next scripted answer, or the request's default
// when the script is empty, and both ask and balloon append what would have been shown to shown_.
// Answer adds to the end of the script, so repeated calls queue up.
common::ui::MessageAnswer RecordingMessageBoxes::ask(QWidget*,
                                                     const common::ui::MessageRequest& request) {
  common::ui::MessageAnswer answer = request.defaultAnswer;
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
  }
  shown_.push_back({ShownMessage::Kind::Box, request.objectName, request.title, request.text,
                    request.icon, answer});
  return answer;
}

void RecordingMessageBoxes::balloon(const common::ui::BalloonRequest& request) {
  // A null control is recorded with an empty name.
  const QString control = request.control.isNull() ? QString() : request.control->objectName();
  shown_.push_back({ShownMessage::Kind::Balloon, control, request.title, request.text,
                    request.icon, common::ui::MessageAnswer::Ok});
}

void RecordingMessageBoxes::Answer(std::initializer_list<common::ui::MessageAnswer> answers) {
  script_.insert(script_.end(), answers.begin(), answers.end());
}

}  // namespace korvel::test
