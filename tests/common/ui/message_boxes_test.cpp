// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QLineEdit>

#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::common::ui {
namespace {

// Checks which answer Escape gives for each button set in the table, and how the recording double
// replays scripted answers and keeps what it was shown. The second test takes one double through a
// scripted question, an unscripted one and a balloon, so the positions it checks depend on that
// order.
TEST(EscapeAnswer, IsCancelWhereThereIsOneElseNoElseOk) {
  const struct {
    MessageButtons buttons;
    MessageAnswer answer;
  } cases[] = {
      {MessageButtons::Ok, MessageAnswer::Ok},
      {MessageButtons::OkCancel, MessageAnswer::Cancel},
      {MessageButtons::YesNo, MessageAnswer::No},
      {MessageButtons::YesNoCancel, MessageAnswer::Cancel},
      {MessageButtons::RetryCancel, MessageAnswer::Cancel},
      {MessageButtons::AbortRetryIgnore, MessageAnswer::Abort},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeAnswer(c.buttons), c.answer);
}

TEST(RecordingMessageBoxes, AnswersFromItsScriptThenWithTheDefault) {
  test::RecordingMessageBoxes boxes;
  boxes.Answer({MessageAnswer::No});
  MessageRequest question{"IDQ", "Korvel", "Go on?", MessageIcon::Question, MessageButtons::YesNo,
                          MessageAnswer::Yes};
  EXPECT_EQ(boxes.ask(nullptr, question), MessageAnswer::No);
  // The single scripted answer is used up, so the request's own default comes back.
  EXPECT_EQ(boxes.ask(nullptr, question), MessageAnswer::Yes);

  QLineEdit field;
  field.setObjectName("IDC_SERVER");
  boxes.balloon({&field, "Korvel", "Connect failed!", MessageIcon::Error, 0});
  // Questions and balloons share one list in the order shown, so the balloon is the last of three.
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].answer, MessageAnswer::No);
  const test::ShownMessage& balloon = boxes.shown().back();
  EXPECT_EQ(balloon.kind, test::ShownMessage::Kind::Balloon);
  EXPECT_EQ(balloon.objectName, "IDC_SERVER");
  EXPECT_EQ(balloon.text, "Connect failed!");
}

}  // namespace
}  // namespace korvel::common::ui
