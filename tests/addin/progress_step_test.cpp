// SPDX-License-Identifier: Apache-2.0
// Progress steps and their two receivers, over the recording user-interface port.
#include <gtest/gtest.h>

#include <thread>

#include "addin/progress_step.h"
#include "addin/ui_port.h"
#include "tests/support/addin/recording_ui_port.h"

namespace korvel::addin {
namespace {

using testing::RecordingUiPort;
using testing::UiCall;

// A step reports its end when it goes out of scope, so the inner braces decide when each row
// finishes and in what order. Without MarkSucceeded a step ends as failed, and the row shows the
// latest SetText text in place of the title given at the start.
TEST(ProgressStep, EndsFailedUnlessMarkedAndReportsItsLastText) {
  RecordingUiPort port;
  PortStepSink sink(port);
  {
    CProgressStep step("Connect to the Korvel server", &sink);
    step.SetText("Failed to connect to the server!");
  }
  {
    CProgressStep step("Get folder information", &sink);
    step.MarkSucceeded();
  }
  // RunProgressStep passes the callable's return value through unchanged and reads zero as
  // success, so 0 gives an [ok] row and 103 a [failed] one.
  EXPECT_EQ(RunProgressStep([] { return 0; }, "Tidy deleted items folder", &sink), 0);
  EXPECT_EQ(RunProgressStep([] { return 103; }, "Get server configuration information", &sink), 103);
  const std::vector<std::string> expected = {
      "Failed to connect to the server! [failed]",
      "Get folder information [ok]",
      "Tidy deleted items folder [ok]",
      "Get server configuration information [failed]",
  };
  EXPECT_EQ(port.stepRows(), expected);
  // Each end names the row its start got.
  const auto ends = port.calls(UiCall::Kind::StepEnded);
  ASSERT_EQ(ends.size(), 4u);
  // Row numbers count up from 0 in the order the steps started. These four steps don't overlap, so
  // their ends carry 0, 1, 2, 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ends[i].value, i);
}

// A null sink is a valid argument: the step can still be marked, and RunProgressStep still runs
// the callable and hands back its 1.
TEST(ProgressStep, AStepWithoutASinkReportsNothing) {
  CProgressStep step("nothing to see", nullptr);
  step.MarkSucceeded();
  EXPECT_EQ(RunProgressStep([] { return 1; }, "no sink", nullptr), 1);
}

// The successful Login step leaves no box, so the single box must come from the second step, and
// its text is what SetText last stored rather than the step's title.
TEST(ProgressStep, MessageBoxSinkShowsOneErrorBoxForAFailedStepOnly) {
  RecordingUiPort port;
  MyMsgBoxSink sink(port);
  RunProgressStep([] { return 0; }, "Login", &sink);
  {
    CProgressStep step("Connect to the Korvel server", &sink);
    step.SetText("Login password is incorrect!");
  }
  const auto boxes = port.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, UiCall::Kind::Ask);
  EXPECT_EQ(boxes[0].text, "Login password is incorrect!");
  EXPECT_EQ(boxes[0].title, kAddinCaption);
  EXPECT_EQ(boxes[0].icon, UiIcon::Error);
}

TEST(ProgressBar, KeepsWhatItSetAndPutsItOnThePort) {
  RecordingUiPort port;
  CProgressBar bar(&port);
  bar.Reset(10000);
  bar.SetPosition(2000);
  bar.SetStepValue(857);
  // The getters answer from the bar's own fields, not from the port, which is why the bar without
  // a port further down still returns 5.
  EXPECT_EQ(bar.GetPosition(), 2000);
  EXPECT_EQ(bar.GetStepValue(), 857);
  const auto range = port.calls(UiCall::Kind::ProgressRange);
  const auto position = port.calls(UiCall::Kind::ProgressPosition);
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0].value, 10000);
  // One position call is expected after Reset, SetPosition and SetStepValue, so neither Reset nor
  // SetStepValue may send a position of its own.
  ASSERT_EQ(position.size(), 1u);
  EXPECT_EQ(position[0].value, 2000);
  CProgressBar headless(nullptr);
  headless.SetPosition(5);
  EXPECT_EQ(headless.GetPosition(), 5);
}

// Escape means Cancel where the box has that button; otherwise it falls to No, or to Ok when Ok is
// the sole button.
TEST(UiPort, EscapeAnswerByButtons) {
  struct Case {
    UiButtons buttons;
    UiAnswer answer;
  };
  for (const Case& c : {Case{UiButtons::Ok, UiAnswer::Ok}, Case{UiButtons::OkCancel, UiAnswer::Cancel},
                        Case{UiButtons::YesNo, UiAnswer::No}, Case{UiButtons::YesNoCancel, UiAnswer::Cancel}})
    EXPECT_EQ(EscapeAnswer(c.buttons), c.answer);
}

// The fake is called from a worker thread as the engine calls the real port; after shutdown
// every question answers Cancel and the progress calls do nothing.
TEST(RecordingUiPort, AnswersFromItsScriptOnAnyThreadAndCancelsAfterShutdown) {
  RecordingUiPort port;
  port.AnswerAsk(UiAnswer::Yes);
  port.AnswerSyncPrompt(SyncPromptAnswer::Button::Ignore, true);
  bool saved = false;
  port.AnswerLoginDetails(true, [&] { saved = true; });
  UiAnswer asked = UiAnswer::Ok;
  SyncPromptAnswer prompt;
  bool login = false;
  std::thread worker([&] {
    UiMessage question;
    question.text = "Would you like to connect to the new server database?";
    question.buttons = UiButtons::YesNo;
    // The default differs from the scripted Yes, so a Yes below proves that the answer came from
    // the script.
    question.defaultAnswer = UiAnswer::No;
    asked = port.Ask(question);
    prompt = port.AskSyncPrompt("Tasks");
    login = port.ShowLoginDetails();
  });
  // The worker writes the locals without a lock; joining first is what makes reading them here
  // well defined.
  worker.join();
  EXPECT_EQ(asked, UiAnswer::Yes);
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Ignore);
  EXPECT_TRUE(prompt.forAllFolders);
  EXPECT_TRUE(login);
  EXPECT_TRUE(saved);
  // Unscripted: boxes answer their default button, dialogs Cancel.
  UiMessage box;
  box.buttons = UiButtons::OkCancel;
  box.defaultAnswer = UiAnswer::Cancel;
  EXPECT_EQ(port.Ask(box), UiAnswer::Cancel);
  EXPECT_FALSE(port.ShowServerDetails());
  EXPECT_EQ(port.AskSyncPrompt("Notes").button, SyncPromptAnswer::Button::Cancel);

  // Answers are queued again before the shutdown, to show that Cancel wins even over a scripted Ok
  // and a default of Ok.
  port.AnswerAsk(UiAnswer::Ok);
  port.AnswerLoginDetails(true);
  port.Shutdown();
  box.defaultAnswer = UiAnswer::Ok;
  EXPECT_EQ(port.Ask(box), UiAnswer::Cancel);
  EXPECT_FALSE(port.ShowLoginDetails());
  EXPECT_EQ(port.StepStarted("after shutdown"), -1);
  EXPECT_TRUE(port.stepRows().empty());
}

}  // namespace
}  // namespace korvel::addin
