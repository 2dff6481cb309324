// SPDX-License-Identifier: Apache-2.0
// The progress window: its modes, the tray icon and its window fallback, the automatic-sync
// timer, and what a run's start and end do to them.
#include "addin/ui/sync_progress_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <limits>

#include "tests/addin/ui/ui_fixture.h"
#include "tests/support/addin/ui/fake_sync_runner.h"
#include "tests/support/addin/ui/fake_tray_icon.h"

namespace korvel::addin::ui {
namespace {

using Mode = CSyncProgress::Mode;
using Picture = TrayIcon::Picture;
using testing::Find;
using testing::WaitFor;

// The largest interval a QTimer takes as an int, 2147483647 ms or a little under 25 days. Both
// interval tables expect it wherever the minutes ask for more.
constexpr int kLongest = std::numeric_limits<int>::max();

TEST(AutoSyncIntervalTest, IsComputedIn64BitsAndKeptWithinWhatATimerTakes) {
  // The rows sit on both sides of the limit: 35791 minutes are 2147460000 ms and still fit, one
  // minute more does not. Zero and negative minutes become one minute, so a bad setting can't make
  // the timer fire without pause. The last row would overflow even a 64-bit product, so a check
  // made only after multiplying would not catch it.
  const std::pair<std::int64_t, int> cases[] = {
      {5, 300000},
      {1, 60000},
      {0, 60000},
      {-7, 60000},
      {35791, 35791 * 60000},
      {35792, kLongest},  // 2147520000 ms would overflow an int
      {std::numeric_limits<std::int32_t>::max(), kLongest},
      {std::numeric_limits<std::int64_t>::max(), kLongest},
  };
  for (const auto& [minutes, ms] : cases) EXPECT_EQ(AutoSyncIntervalMs(minutes), ms) << minutes;
}

// Tests change the settings first and then call Window(), since a window takes up its state when
// it is built. The window is declared last, so it is destroyed before the settings, runner and
// tray it was given.
class ProgressWindowTest : public ::testing::Test {
 protected:
  // Configured is the starting point because the automatic-sync timer stays off without it. Tests
  // of the other state set the flag back to 0 themselves.
  void SetUp() override { harness.config.Set(&AddinSettings::configured, 1); }

  // A window built now, over a tray that is there or not.
  CSyncProgress& Window(bool trayAvailable = true) {
    tray.SetAvailable(trayAvailable);
    // The new window is built before the assignment destroys the previous one, so for a moment two
    // windows share the tray and the runner. A reference from an earlier call dangles afterwards,
    // which is why loops fetch a fresh one for each row.
    window = std::make_unique<CSyncProgress>(harness.config, harness.git, runner, tray);
    return *window;
  }
  // Controls go by their numeric object names: 205 hides, 206 cancels, 207 folds the details.
  // Window() must have run first, as the search starts from the window.
  QPushButton* Button(const char* name) const { return Find<QPushButton>(window.get(), name); }
  QTreeWidget* List() const { return Find<QTreeWidget>(window.get(), "219"); }
  // Reads the flag from the store's root folder and not from the settings object, so a match
  // proves that the value was really saved. Anything but a 16-bit integer there, a missing field
  // included, gives -1, which can't be taken for 0 or 1.
  std::int16_t Stored(std::uint32_t tag) {
    const auto value = harness.session.Stores().DefaultStore().RootFolder().Fields(platform::store::DaslName(tag));
    const auto* flag = std::get_if<std::int16_t>(&value);
    return flag ? *flag : -1;
  }

  testing::WindowsHarness harness;
  korvel::testing::FakeTrayIcon tray;
  korvel::testing::FakeSyncRunner runner;
  std::unique_ptr<CSyncProgress> window;
};

TEST_F(ProgressWindowTest, TheTimerIsArmedWithTheIntervalInForceOnlyWhenConfigured) {
  struct Case {
    const char* name;
    std::int32_t configured, clientMaySet, localOn, local, server;
    bool active;
    int interval;
  };
  // The user's 3 minutes count only in the row with both clientMaySet and localOn at 1, giving 3 *
  // 60000 = 180000. With localOn alone the server's 20 minutes win, giving 1200000. A server value
  // of 0 means 5 minutes, even though a local value is there.
  const Case cases[] = {
      {"not configured", 0, 0, 0, 3, 10, false, 0},
      {"no interval from the server: 5 minutes", 1, 0, 0, 3, 0, true, 300000},
      {"the server's interval", 1, 0, 1, 3, 20, true, 1200000},
      {"the user's own interval", 1, 1, 1, 3, 20, true, 180000},
      {"an interval too long for a timer", 1, 0, 0, 3, std::numeric_limits<std::int32_t>::max(), true, kLongest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings must be in place before Window(), because the timer is read straight after
    // construction with no further call to arm it.
    harness.config.Change([&](AddinSettings& s) {
      s.configured = c.configured;
      s.clientMaySetInterval = c.clientMaySet;
      s.localIntervalOn = c.localOn;
      s.localInterval = c.local;
      s.serverInterval = c.server;
    });
    CSyncProgress& progress = Window();
    EXPECT_EQ(progress.autoSyncTimer().isActive(), c.active);
    // An unarmed timer has no interval worth comparing, so the 0 in the first row is never
    // checked.
    if (c.active) {
      EXPECT_EQ(progress.autoSyncTimer().interval(), c.interval);
    }
    // Switching off must also work on a timer that was never armed, as in the first row.
    progress.SetAutoSyncTimer(false);
    EXPECT_FALSE(progress.autoSyncTimer().isActive());
  }
}

TEST_F(ProgressWindowTest, AUserStartShowsTheWindowOrGoesToTheTray) {
  struct Case {
    const char* name;
    std::int32_t showProgress;
    bool trayAvailable;
    bool refused;
    Mode mode;
    bool trayShown;
    bool windowVisible;
  };
  // Without a tray the mode is still Tray, but the window is visible and minimised in its place. A
  // refused start leaves the window hidden even though showProgress is 1, so the runner's answer
  // comes before any change of mode.
  const Case cases[] = {
      {"show progress", 1, true, false, Mode::Shown, false, true},
      {"from the tray", 0, true, false, Mode::Tray, true, false},
      {"no tray: minimised", 0, false, false, Mode::Tray, false, true},
      {"a run is busy", 1, true, true, Mode::Hidden, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.config.Set(&AddinSettings::showProgress, c.showProgress);
    runner.refuse = c.refused;
    // The runner outlives each row's window, so its record has to be emptied or the next
    // comparison would see two starts.
    runner.starts.clear();
    CSyncProgress& progress = Window(c.trayAvailable);
    progress.StartSync();
    // The recorded flag is true for a start by the user and false for one by the timer. A refused
    // start is recorded too, so all four rows expect one entry.
    EXPECT_EQ(runner.starts, std::vector<bool>{true});
    EXPECT_EQ(progress.mode(), c.mode);
    EXPECT_EQ(tray.IsShown(), c.trayShown);
    EXPECT_EQ(progress.isVisible(), c.windowVisible);
    if (c.mode == Mode::Tray) {
      EXPECT_EQ(progress.picture(), Picture::Busy1);
      EXPECT_TRUE(progress.animationTimer().isActive());
    }
    if (!c.trayAvailable) {
      EXPECT_TRUE(progress.windowState() & Qt::WindowMinimized);
    }
    // The tray is shared by the rows as well. An icon left by this one would make the next row's
    // IsShown() check meaningless.
    tray.Remove();
  }
}

TEST_F(ProgressWindowTest, TheEndOfARunFollowsItsOutcome) {
  struct Case {
    const char* name;
    bool fromTray;
    std::int32_t autoHide;
    RunOutcome outcome;
    Mode mode;
    bool trayShown;
    bool timerActive;
  };
  // Only success arms the timer again; after a failure or when the user gave up it stays off.
  // Failure is also the one outcome that keeps the tray icon, so that a user who isn't watching
  // can notice it. Auto-hide matters only for success in a visible window, since success in the
  // tray hides everything anyway.
  const Case cases[] = {
      {"success in the window", false, 0, RunOutcome::Succeeded, Mode::Shown, false, true},
      {"success in the window, hide on completion", false, 1, RunOutcome::Succeeded, Mode::Hidden, false, true},
      {"success in the tray", true, 0, RunOutcome::Succeeded, Mode::Hidden, false, true},
      {"failure in the window", false, 0, RunOutcome::Failed, Mode::Shown, false, false},
      {"failure in the tray", true, 0, RunOutcome::Failed, Mode::TrayFailed, true, false},
      {"the user gave up", true, 0, RunOutcome::GaveUp, Mode::Hidden, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.config.Set(&AddinSettings::autoHide, c.autoHide);
    CSyncProgress& progress = Window();
    // The mode is chosen before the run starts, so the row also checks that OnRunStarted() leaves
    // it alone: the outcome is judged against this mode.
    if (c.fromTray) {
      progress.TrayMode();
    } else {
      progress.ShowWindowMode();
    }
    progress.OnRunStarted();
    // Cancel can be pressed only between the start and the end of a run.
    EXPECT_TRUE(Button("206")->isEnabled());
    // The window was built configured, so its timer was running until this start stopped it. That
    // keeps a second run from coming due during the first.
    EXPECT_FALSE(progress.autoSyncTimer().isActive());
    progress.OnRunFinished(c.outcome);
    EXPECT_FALSE(Button("206")->isEnabled());
    EXPECT_EQ(progress.mode(), c.mode);
    EXPECT_EQ(tray.IsShown(), c.trayShown);
    EXPECT_EQ(progress.autoSyncTimer().isActive(), c.timerActive);
    if (c.mode == Mode::TrayFailed) {
      EXPECT_EQ(tray.picture(), Picture::Failed);
      // The animation has to stop, or its next tick would replace the failure picture with a busy
      // one.
      EXPECT_FALSE(progress.animationTimer().isActive());
    }
    tray.Remove();
  }
}

TEST_F(ProgressWindowTest, TheTrayIconTurnsAndItsMenuAndDoubleClickShowTheWindow) {
  CSyncProgress& progress = Window();
  progress.OnRunStarted();
  progress.TrayMode();
  EXPECT_EQ(tray.toolTip(), "Synchronize Progress");
  // The pictures are awaited in turn, Busy2 before Busy3, because the animation timer advances
  // them as events are processed. A picture that never comes ends the test at the wait's time
  // limit.
  ASSERT_TRUE(WaitFor([&] { return tray.picture() == Picture::Busy2; }));
  ASSERT_TRUE(WaitFor([&] { return tray.picture() == Picture::Busy3; }));

  tray.DoubleClick();
  EXPECT_EQ(progress.mode(), Mode::Shown);
  EXPECT_FALSE(tray.IsShown());
  EXPECT_FALSE(progress.animationTimer().isActive());

  // The run from the top of the test is still going, so the icon can be brought back and each way
  // out of the tray tried in turn.
  progress.TrayMode();
  tray.ChooseShowProgress();
  EXPECT_EQ(progress.mode(), Mode::Shown);
  // Showing progress must not stop the run; the count rises only with the cancel choice below.
  EXPECT_EQ(runner.aborts, 0);

  progress.TrayMode();
  tray.ChooseCancel();  // "Cancel Synchronize": the window, and the run stops at its next check
  EXPECT_EQ(progress.mode(), Mode::Shown);
  EXPECT_EQ(runner.aborts, 1);

  // A failed run leaves the failure picture until a double click.
  progress.TrayMode();
  progress.OnRunFinished(RunOutcome::Failed);
  EXPECT_EQ(tray.picture(), Picture::Failed);
  tray.DoubleClick();
  EXPECT_EQ(progress.mode(), Mode::Shown);
  EXPECT_FALSE(tray.IsShown());
}

// Offscreen (or a desktop without a notification area) nothing of the tray is lost: the window
// stays minimised with the tray's pictures as its icon, and nothing is put in a tray.
TEST_F(ProgressWindowTest, WithoutANotificationAreaTheWindowIconStandsInForTheTray) {
  CSyncProgress& progress = Window(false);
  // Kept before any tray picture replaces it. QIcon has no equality operator, so the checks
  // compare cache keys, which copies of one icon share.
  const QIcon normal = progress.windowIcon();
  progress.OnRunStarted();
  progress.TrayMode();
  EXPECT_EQ(progress.mode(), Mode::Tray);
  EXPECT_TRUE(progress.isVisible());
  EXPECT_TRUE(progress.windowState() & Qt::WindowMinimized);
  ASSERT_TRUE(WaitFor([&] { return progress.picture() == Picture::Busy2; }));
  progress.OnRunFinished(RunOutcome::Failed);
  EXPECT_EQ(progress.mode(), Mode::TrayFailed);
  EXPECT_EQ(progress.picture(), Picture::Failed);
  EXPECT_NE(progress.windowIcon().cacheKey(), normal.cacheKey());
  // A count and not IsShown(), so an icon shown and quickly removed would be caught too.
  EXPECT_EQ(tray.shows(), 0);

  progress.ShowWindowMode();
  EXPECT_FALSE(progress.windowState() & Qt::WindowMinimized);
  EXPECT_EQ(progress.windowIcon().cacheKey(), normal.cacheKey());

  // Success leaves nothing to report, so the minimised window goes away completely, unlike after
  // the failure above.
  progress.OnRunStarted();
  progress.TrayMode();
  progress.OnRunFinished(RunOutcome::Succeeded);
  EXPECT_EQ(progress.mode(), Mode::Hidden);
  EXPECT_FALSE(progress.isVisible());
}

TEST_F(ProgressWindowTest, HideTheCloseBoxAndEscapeGoToTheTrayDuringARunAndHideOtherwise) {
  CSyncProgress& progress = Window();
  progress.ShowWindowMode();
  progress.OnRunStarted();
  QTest::mouseClick(Button("205"), Qt::LeftButton);
  EXPECT_EQ(progress.mode(), Mode::Tray);
  EXPECT_TRUE(tray.IsShown());

  progress.ShowWindowMode();
  QTest::keyClick(&progress, Qt::Key_Escape);
  EXPECT_EQ(progress.mode(), Mode::Tray);

  progress.ShowWindowMode();
  // A close event starts out accepted, so finding it unaccepted shows that the window turned the
  // close down. sendEvent() delivers at once, which makes an event on the stack sufficient.
  QCloseEvent close;
  QCoreApplication::sendEvent(&progress, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(progress.mode(), Mode::Tray);

  // With the run over, the same Escape key hides the window for good and leaves no icon behind.
  progress.OnRunFinished(RunOutcome::Failed);
  progress.ShowWindowMode();
  QTest::keyClick(&progress, Qt::Key_Escape);
  EXPECT_EQ(progress.mode(), Mode::Hidden);
  EXPECT_FALSE(progress.isVisible());
  EXPECT_FALSE(tray.IsShown());
}

TEST_F(ProgressWindowTest, CancelShowsTheWindowAndAsksTheRunToStop) {
  CSyncProgress& progress = Window();
  EXPECT_FALSE(Button("206")->isEnabled());
  // In tray mode the window is hidden, hence click() below and not a simulated mouse press.
  // click() does nothing on a disabled button, so the run must have started first.
  progress.TrayMode();
  progress.OnRunStarted();
  Button("206")->click();
  EXPECT_EQ(progress.mode(), Mode::Shown);
  EXPECT_EQ(runner.aborts, 1);
}

TEST_F(ProgressWindowTest, TheAutoSyncTimerStartsRunsOnlyWhenConfiguredAndIdle) {
  struct Case {
    const char* name;
    std::int32_t configured;
    bool busy;
    bool shown;
    std::vector<bool> starts;
    Mode mode;
  };
  // A busy runner gets no start at all, unlike a refused user start, which is recorded. The mode
  // must then stay Hidden, as there is no new run to show.
  const Case cases[] = {
      {"hidden window: the tray", 1, false, false, {false}, Mode::Tray},
      {"the window shown stays", 1, false, true, {false}, Mode::Shown},
      {"a run is busy", 1, true, false, {}, Mode::Hidden},
      {"not configured", 0, false, false, {}, Mode::Hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.config.Set(&AddinSettings::configured, c.configured);
    runner.busy = c.busy;
    runner.starts.clear();
    CSyncProgress& progress = Window();
    if (c.shown) progress.ShowWindowMode();
    // Called directly, since even the shortest interval would keep the test waiting for a minute.
    progress.OnAutoSyncTimer();
    EXPECT_EQ(runner.starts, c.starts);
    EXPECT_EQ(progress.mode(), c.mode);
    tray.Remove();
  }
}

TEST_F(ProgressWindowTest, StepsFillTheListAndANewRunEmptiesIt) {
  CSyncProgress& progress = Window();
  progress.SetProgressRange(10000);
  progress.SetProgressPosition(12000);  // beyond the range: the end
  EXPECT_EQ(Find<QProgressBar>(&progress, "218")->value(), 10000);
  // AddStep() returns the row number, and EndStep() takes it back to find the row.
  const int first = progress.AddStep("Connect to the Korvel server");
  const int second = progress.AddStep("Get folder information");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  progress.EndStep(first, StepStatus::Succeeded, "");
  progress.EndStep(second, StepStatus::Failed, "Get folder information failed");
  progress.EndStep(7, StepStatus::Failed, "no such row");  // ignored
  progress.EndStep(-1, StepStatus::Failed, "no such row");
  // Changes the text of the newest row only. Row 1 keeps its Failed status, read back below as 3,
  // and row 0 keeps its own text.
  progress.SetLastStepText("Get folder information: 103");
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "Connect to the Korvel server");
  EXPECT_EQ(List()->topLevelItem(0)->data(0, kStepStatusRole).toInt(), 2);
  EXPECT_EQ(List()->topLevelItem(1)->text(0), "Get folder information: 103");
  EXPECT_EQ(List()->topLevelItem(1)->data(0, kStepStatusRole).toInt(), 3);
  progress.OnRunStarted();
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(ProgressWindowTest, DetailsHidesAndShowsTheList) {
  CSyncProgress& progress = Window();
  progress.ShowWindowMode();
  EXPECT_TRUE(progress.detailsShown());
  EXPECT_EQ(Button("207")->text(), "<< &Details");
  // The height with the list shown is the yardstick: folding must make the window smaller, and
  // unfolding must give back at least this much.
  const int full = progress.height();
  QTest::mouseClick(Button("207"), Qt::LeftButton);
  EXPECT_FALSE(progress.detailsShown());
  EXPECT_EQ(Button("207")->text(), "&Details >>");
  EXPECT_LT(progress.height(), full);
  QTest::mouseClick(Button("207"), Qt::LeftButton);
  EXPECT_TRUE(progress.detailsShown());
  EXPECT_EQ(Button("207")->text(), "<< &Details");
  EXPECT_GE(progress.height(), full);
}

TEST_F(ProgressWindowTest, TheTwoOptionsAreSavedWhenTicked) {
  // The options start with opposite values, so one click on each tests both directions, 1 to 0 and
  // 0 to 1.
  harness.config.Change([](AddinSettings& s) {
    s.showProgress = 1;
    s.autoHide = 0;
  });
  CSyncProgress& progress = Window();
  progress.ShowWindowMode();
  auto* showProgress = Find<QCheckBox>(&progress, "213");
  auto* autoHide = Find<QCheckBox>(&progress, "214");
  EXPECT_TRUE(showProgress->isChecked());
  EXPECT_FALSE(autoHide->isChecked());
  testing::ClickBox(showProgress);
  testing::ClickBox(autoHide);
  EXPECT_EQ(harness.config.Get(&AddinSettings::showProgress), 0);
  EXPECT_EQ(harness.config.Get(&AddinSettings::autoHide), 1);
  // No save is asked for in this test, so the click alone must have carried the values through to
  // the store.
  EXPECT_EQ(Stored(settings_tag::kShowProgress), 0);
  EXPECT_EQ(Stored(settings_tag::kAutoHide), 1);
}

TEST_F(ProgressWindowTest, CloseOwnedDialogsRejectsWhatTheRunOpened) {
  CSyncProgress& progress = Window();
  progress.ShowWindowMode();
  // The window owns the prompt as its parent and deletes it. Closing does not delete it, so its
  // result can still be read afterwards.
  auto* prompt = new QDialog(&progress);
  prompt->show();
  progress.CloseOwnedDialogs();
  EXPECT_FALSE(prompt->isVisible());
  EXPECT_EQ(prompt->result(), QDialog::Rejected);
  EXPECT_TRUE(progress.isVisible());
}

}  // namespace
}  // namespace korvel::addin::ui

namespace korvel::addin::ui {
namespace {

// The desktop's own tray on the offscreen platform: there is none, and nothing fails for it.
TEST(SystemTrayIconTest, OffscreenHasNoNotificationAreaAndTheWindowStandsIn) {
  testing::WindowsHarness harness;
  harness.config.Set(&AddinSettings::configured, 1);
  korvel::testing::FakeSyncRunner runner;
  std::unique_ptr<TrayIcon> tray = MakeSystemTrayIcon();
  EXPECT_FALSE(tray->IsAvailable());
  // Declared after the runner and the tray, so it is destroyed before both.
  CSyncProgress progress(harness.config, harness.git, runner, *tray);
  progress.OnRunStarted();
  progress.TrayMode();
  EXPECT_EQ(progress.mode(), CSyncProgress::Mode::Tray);
  EXPECT_TRUE(progress.isVisible());
  progress.OnRunFinished(RunOutcome::Failed);
  EXPECT_EQ(progress.mode(), CSyncProgress::Mode::TrayFailed);
  progress.ShowWindowMode();
  EXPECT_FALSE(tray->IsShown());
}

}  // namespace
}  // namespace korvel::addin::ui
