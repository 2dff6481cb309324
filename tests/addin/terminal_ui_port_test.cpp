// SPDX-License-Identifier: Apache-2.0
#include "addin/terminal_ui_port.h"

#include <gtest/gtest.h>

#include <sstream>

#include "addin/progress_step.h"

namespace korvel::addin {
namespace {

// Nobody answers at a terminal: only a box with OK alone gets OK; everything that would
// reset, delete or retry gets Cancel.
TEST(TerminalUiPort, AnswersCarefullyAndPrintsOneLinePerMessage) {
  std::ostringstream out;
  // The second argument is the fixed reply to sync prompts: AskSyncPrompt below returns this
  // Ignore, with forAllFolders set.
  TerminalUiPort port(out, SyncPromptAnswer::Button::Ignore);
  UiMessage question;
  question.text = "Would you like to connect to the new server database?\nNote ...";
  question.buttons = UiButtons::YesNo;
  // Yes as the default must not win: the port still answers Cancel, so an unattended run never
  // agrees to a question.
  question.defaultAnswer = UiAnswer::Yes;
  question.icon = UiIcon::Warning;
  EXPECT_EQ(port.Ask(question), UiAnswer::Cancel);
  UiMessage note;
  note.text = "Logon Store Error";
  note.icon = UiIcon::Error;
  EXPECT_EQ(port.Ask(note), UiAnswer::Ok);
  EXPECT_FALSE(port.ShowServerDetails());
  EXPECT_FALSE(port.ShowLoginDetails());
  const SyncPromptAnswer prompt = port.AskSyncPrompt("Amy Pond(amy): Tasks");
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Ignore);
  EXPECT_TRUE(prompt.forAllFolders);
  const std::string text = out.str();
  // The icon gives the prefix, the line break in the text becomes a space so that one message
  // stays one line, and the answer given follows in brackets.
  EXPECT_NE(text.find("warning: Would you like to connect to the new server database? Note ... [answered: cancel]\n"),
            std::string::npos);
  EXPECT_NE(text.find("error: Logon Store Error\n"), std::string::npos);
  EXPECT_NE(text.find("Item conflicts in Amy Pond(amy): Tasks: answered ignore\n"), std::string::npos);
}

TEST(TerminalUiPort, StepsAndProgressInTens) {
  std::ostringstream out;
  TerminalUiPort port(out, SyncPromptAnswer::Button::Cancel);
  PortStepSink sink(port);
  {
    // The inner scope ends the step before the next one starts. Nothing reports success, so its
    // closing line says failed, with the last text set in place of the title.
    CProgressStep step("Connect to the Korvel server", &sink);
    step.SetText("Failed to connect to the server!");
  }
  RunProgressStep([] { return 0; }, "Get folder information", &sink);
  CProgressBar bar(&port);
  bar.Reset(10000);
  // Steps of 500 in 10000 are 5% each: 21 calls give 11 lines, since 500 (5%) prints nothing and
  // 1000 prints 10%.
  for (int position = 0; position <= 10000; position += 500) bar.SetPosition(position);
  EXPECT_EQ(out.str(),
            "Connect to the Korvel server\nFailed to connect to the server!: failed\n"
            "Get folder information\nGet folder information: done\n"
            "0%\n10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n");
}

}  // namespace
}  // namespace korvel::addin
