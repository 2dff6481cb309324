// SPDX-License-Identifier: Apache-2.0
// A real synchronisation run on its worker thread, shown by the progress window through the
// Qt port, against the real KorvelServer: the UI thread keeps working during the run, the rows
// and the window follow the run, and tearing the windows down during a run ends it without a
// deadlock.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "addin/sync/sync_run.h"
#include "addin/ui/qt_ui_port.h"
#include "addin/ui/sync_progress_window.h"
#include "addin/ui/windows_port.h"
#include "addin/ui/worker_sync_runner.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"
#include "tests/support/addin/ui/fake_tray_icon.h"

namespace korvel::addin::ui {
namespace {

using Mode = CSyncProgress::Mode;
using testing::Find;
using testing::UiServer;
using testing::WaitFor;

class ProgressRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UiServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    windows.SetProgressWindow(&progress);
    platform::store::Store store = harness.session.Stores().DefaultStore();
    platform::store::Folder root = store.RootFolder();
    harness.config.LoadSettings(store, root);
    server_->ConfigureClient(harness.config);
    ASSERT_EQ(harness.config.Save(harness.git), 0);
  }
  void TearDown() override {
    port.Shutdown();
    worker.Wait();
  }

  std::vector<std::string> Rows() const {
    auto* list = Find<QTreeWidget>(&progress, "219");
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i)->text(0).toStdString());
    return rows;
  }

  static UiServer* server_;
  testing::WindowsHarness harness;
  korvel::testing::FakeTrayIcon tray{false};  // offscreen: no notification area
  WindowsPort windows{harness.messages, harness.launcher};
  QtUiPort port{windows};
  AddinSyncEnvironment environment{harness.config, port, harness.git, testing::TestConnectionOptions()};
  SyncWorker worker{environment, port};
  WorkerSyncRunner runner{worker};
  CSyncProgress progress{harness.config, harness.git, runner, tray};
};

UiServer* ProgressRunTest::server_ = nullptr;

TEST_F(ProgressRunTest, ARunIsShownStepByStepWhileTheUiThreadGoesOn) {
  int ticks = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
  beat.start(1);
  progress.StartSync();
  EXPECT_EQ(progress.mode(), Mode::Shown);
  ASSERT_TRUE(WaitFor([&] { return !worker.Busy() && !progress.runActive() && !Rows().empty(); }));
  EXPECT_EQ(worker.LastResult(), 0);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.front(), "Connect to the Korvel server");
  EXPECT_EQ(rows.back(), "Synchronize complete");
  EXPECT_GT(ticks, 0);  // the UI thread ran its timer during the run
  EXPECT_EQ(progress.mode(), Mode::Shown);
  EXPECT_TRUE(progress.autoSyncTimer().isActive());  // armed again after a good run
  EXPECT_FALSE(Find<QPushButton>(&progress, "206")->isEnabled());
}

TEST_F(ProgressRunTest, AFailedRunFromTheTrayLeavesTheFailurePicture) {
  harness.config.Change([](AddinSettings& s) {
    s.showProgress = 0;
    s.port = korvel::testing::FreePort();
    s.onFailureChoice = kRetrySilently;
  });
  progress.StartSync();
  EXPECT_EQ(progress.mode(), Mode::Tray);
  ASSERT_TRUE(WaitFor([&] { return !worker.Busy() && progress.mode() == Mode::TrayFailed; }));
  EXPECT_EQ(progress.picture(), TrayIcon::Picture::Failed);
  EXPECT_TRUE(progress.isVisible());  // minimised, not hidden: there is no tray to find it in
}

// The add-in unloads while the run waits for a retry dialog: the port is shut down, the dialog
// closed, and the UI thread waits for the worker, which ends because its question got Cancel.
TEST_F(ProgressRunTest, TearingDownDuringARunEndsTheWorkerWithoutADeadlock) {
  harness.config.Change([](AddinSettings& s) {
    s.port = korvel::testing::FreePort();
    s.onFailureChoice = kPromptForDetails;
  });
  harness.launcher.Answer("ServerDetails", true);  // would retry, if the answer ever arrived
  bool joined = false;
  harness.launcher.onCall = [&](const auto& call) {
    EXPECT_EQ(call.dialog, "ServerDetails");
    port.Shutdown();
    progress.CloseOwnedDialogs();
    worker.Wait();  // the UI thread waits for the worker here
    joined = true;
  };
  progress.StartSync();
  ASSERT_TRUE(WaitFor([&] { return joined; }));
  EXPECT_FALSE(worker.Busy());
  EXPECT_NE(worker.LastResult(), 0);
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"ServerDetails"});
}

}  // namespace
}  // namespace korvel::addin::ui
