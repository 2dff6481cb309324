// SPDX-License-Identifier: Apache-2.0
// The add-in's commands over the windows: the first run follows the wizard only when it
// configured the add-in; the settings sheet opens only when no run is busy, with the timer off.
#include "addin/ui/addin_commands.h"

#include <gtest/gtest.h>

#include "tests/addin/ui/ui_fixture.h"
#include "tests/support/addin/ui/fake_sync_runner.h"
#include "tests/support/addin/ui/fake_tray_icon.h"

namespace korvel::addin::ui {
namespace {

// The members are built in the order they stand, so progress comes last, after the config, git,
// runner and tray it is given, and is destroyed before them. Each test gets its own set.
class AddinCommandsTest : public ::testing::Test {
 protected:
  testing::WindowsHarness harness;
  korvel::testing::FakeTrayIcon tray;
  korvel::testing::FakeSyncRunner runner;
  CSyncProgress progress{harness.config, harness.git, runner, tray};
};

TEST_F(AddinCommandsTest, TheFirstRunStartsOnlyWhenTheWizardConfiguredTheAddin) {
  struct Case {
    const char* name;
    bool finished;
    bool configures;
    // The expected contents of runner.starts, one entry for each started run; an empty list means
    // that no run followed the wizard.
    std::vector<bool> starts;
  };
  const Case cases[] = {
      {"Finish after a good configuration", true, true, {true}},
      {"Finish on the No path", true, false, {}},
      {"Cancel", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one harness. Without these two resets the configured flag and the recorded
    // run of the first case would carry over into the second.
    harness.config.Set(&AddinSettings::configured, 0);
    runner.starts.clear();
    // The launcher opens no real wizard. It plays this answer, and the callback does the one thing
    // a real wizard would leave behind, the configured flag.
    harness.launcher.Answer("ConfigWizard", c.finished, [&] {
      if (c.configures) harness.config.Set(&AddinSettings::configured, 1);
    });
    EXPECT_EQ(RunConfigWizard(harness.context, nullptr, progress), c.configures);
    EXPECT_EQ(runner.starts, c.starts);
  }
}

TEST_F(AddinCommandsTest, SynchronizeRunsWhenConfiguredAndOpensTheWizardOtherwise) {
  // A fresh harness is not configured, so the first call goes to the wizard; the flag set below
  // sends the second one to the runner.
  SynchronizeCommand(harness.context, nullptr, progress);
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"ConfigWizard"});
  EXPECT_TRUE(runner.starts.empty());
  harness.config.Set(&AddinSettings::configured, 1);
  SynchronizeCommand(harness.context, nullptr, progress);
  EXPECT_EQ(runner.starts, std::vector<bool>{true});
  // The list of dialogs grows over the whole test, so a size of 1 still means that the second call
  // opened none.
  EXPECT_EQ(harness.launcher.dialogs().size(), 1u);
}

TEST_F(AddinCommandsTest, SettingsDuringARunShowOnlyTheBusyMessage) {
  harness.config.Set(&AddinSettings::configured, 1);
  // Armed before the command, so that the last check can tell a timer left alone from one that was
  // stopped.
  progress.SetAutoSyncTimer(true);
  runner.busy = true;
  SettingsCommand(harness.context, nullptr, progress, runner);
  EXPECT_TRUE(harness.launcher.calls().empty());
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"SettingsBusy"});
  EXPECT_EQ(harness.messages.shown()[0].text,
            "A synchronization currently in progress.\nYou can't open the Settings dialog at this time.");
  EXPECT_EQ(harness.messages.shown()[0].icon, common::ui::MessageIcon::Error);
  EXPECT_TRUE(progress.autoSyncTimer().isActive());  // untouched
}

TEST_F(AddinCommandsTest, TheSheetOpensWithTheTimerStoppedAndTheNewIntervalArmsItAfter) {
  harness.config.Set(&AddinSettings::configured, 1);
  progress.SetAutoSyncTimer(true);
  // Starts as true so that the test fails if the hook below never runs or finds the timer still
  // active.
  bool timerWhileOpen = true;
  harness.launcher.onCall = [&](const auto&) { timerWhileOpen = progress.autoSyncTimer().isActive(); };
  harness.launcher.Answer("SettingsSheet", true, [&] {
    harness.config.Change([](AddinSettings& s) {
      s.clientMaySetInterval = 1;
      s.localIntervalOn = 1;
      s.localInterval = 7;
    });
  });
  SettingsCommand(harness.context, nullptr, progress, runner);
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"SettingsSheet"});
  EXPECT_FALSE(timerWhileOpen);
  EXPECT_TRUE(progress.autoSyncTimer().isActive());
  // The interval is set in minutes and the timer counts milliseconds: 7 * 60000 = 420000.
  EXPECT_EQ(progress.autoSyncTimer().interval(), 7 * 60000);

  // A sheet that reset the configuration leaves the timer off.
  harness.launcher.Answer("SettingsSheet", true, [&] { harness.config.Set(&AddinSettings::configured, 0); });
  // The first call left the timer running, so finding it inactive now proves that this call
  // stopped it and did not arm it again.
  SettingsCommand(harness.context, nullptr, progress, runner);
  EXPECT_FALSE(progress.autoSyncTimer().isActive());
}

}  // namespace
}  // namespace korvel::addin::ui
