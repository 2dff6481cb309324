// SPDX-License-Identifier: Apache-2.0
// A session that logs out (SIGTERM) or Ctrl-C (SIGINT) closes KorvelHost as a person closes it:
// the open dialogs first, an add-in that is still starting is let finish, then the window, so
// that every add-in's tear-down runs. A second signal ends the process at once. Last the real
// program with the real add-in, its configuration wizard open at start.
#include "host/quit_signals.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QDialog>
#include <QTest>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/addin_loader.h"
#include "tests/host/host_fixture.h"

namespace korvel::host {
namespace {

namespace ph = platform::host;
using testing::HostHarness;
using testing::RecordingAddin;
using testing::WaitFor;

ph::AddinManifest Manifest() {
  ph::AddinManifest manifest;
  manifest.progId = "Recording.Addin";
  manifest.friendlyName = "Recording add-in";
  return manifest;
}

// The signals of the host, connected to its shell's close.
struct Signals {
  explicit Signals(HostShell& shell) {
    QObject::connect(&handlers, &QuitSignals::requested, [&shell] { shell.RequestClose(); });
  }
  QuitSignals handlers;
};

TEST(HostQuit, ASignalClosesTheOpenDialogThenTheWindowAndTheAddinStops) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    HostHarness harness;
    harness.Start();
    RecordingAddin addin;
    harness.shell().LoadAddinObject(Manifest(), addin.NewReference());
    Signals quit(harness.shell());
    ASSERT_TRUE(quit.handlers.installed());
    // A dialog the person left open.
    QDialog dialog(&harness.window());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    ASSERT_EQ(::raise(number), 0);
    ASSERT_TRUE(WaitFor([&] { return addin.disconnections == 1; }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(harness.window().isVisible());
    EXPECT_EQ(addin.references, 1u);  // released by the host
  }
}

TEST(HostQuit, AnAddinThatIsStillStartingIsLetFinishFirst) {
  HostHarness harness;
  harness.Start();
  Signals quit(harness.shell());
  RecordingAddin addin;
  bool windowStayed = false;
  // The start-up takes its time (as a wizard would) and the signal comes meanwhile.
  addin.duringConnection = [&] {
    ::raise(SIGTERM);
    QTest::qWait(300);
    windowStayed = harness.window().isVisible() && addin.disconnections == 0;
  };
  const AddinStatus& status = harness.shell().LoadAddinObject(Manifest(), addin.NewReference());
  EXPECT_EQ(status.state, AddinStatus::State::kLoaded);
  EXPECT_TRUE(windowStayed);
  ASSERT_TRUE(WaitFor([&] { return addin.disconnections == 1; }));
  EXPECT_FALSE(harness.window().isVisible());
}

TEST(HostQuitDeathTest, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QuitSignals quit;
        ::raise(SIGTERM);
        QCoreApplication::processEvents();
        std::fputs("the first was taken\n", stderr);
        ::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "the first was taken");
}

// --- The program ----------------------------------------------------------------------------

std::string ModulePath() { return testing::RealPath(KORVEL_ADDIN_MODULE); }

TEST(HostQuit, TheProgramWithItsWizardOpenStopsTheAddinOnALogoutOrCtrlC) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    HostHarness harness;  // a new store: the add-in is not configured and opens its wizard
    std::string error;
    ASSERT_EQ(RegisterModule(ModulePath(), true, false, error), ph::kOk) << error;
    testing::HostProgram program(harness, KORVEL_HOST_PROGRAM);
    // The add-in made its temporary folder, so it is starting: its wizard opens now.
    ASSERT_TRUE(program.WaitForAddin()) << program.Log();
    const auto status = program.Signal(number);
    ASSERT_TRUE(status) << "still running\n" << program.Log();
    EXPECT_EQ(*status, 0) << program.Log();
    // The tear-down ran: it deleted the add-in's temporary folder.
    EXPECT_EQ(program.AddinFolders(), 0) << program.Log();
  }
}

}  // namespace
}  // namespace korvel::host
