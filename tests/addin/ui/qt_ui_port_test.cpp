// SPDX-License-Identifier: Apache-2.0
// The Qt form of the user-interface port: calls from a real worker thread reach the windows on
// the UI thread and come back with their answers; a shut-down port answers Cancel to a worker
// that waits, also while the UI thread itself waits for that worker.
#include "addin/ui/qt_ui_port.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

#include "addin/ui/sync_progress_window.h"
#include "addin/ui/sync_prompt_dialog.h"
#include "addin/ui/windows_port.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/support/addin/log_capture.h"
#include "tests/support/addin/ui/fake_sync_runner.h"
#include "tests/support/addin/ui/fake_tray_icon.h"

namespace korvel::addin::ui {
namespace {

using korvel::test::ShownMessage;
using testing::WaitFor;
namespace cui = common::ui;

UiMessage Question(const std::string& id) {
  UiMessage message;
  message.id = id;
  message.text = "Really?";
  message.icon = UiIcon::Question;
  message.buttons = UiButtons::YesNo;
  message.defaultAnswer = UiAnswer::No;
  message.owner = UiOwner::ProgressWindow;
  return message;
}

class QtUiPortTest : public ::testing::Test {
 protected:
  // Runs the work on a second thread and processes the UI thread's events until it ended.
  template <typename Work>
  void OnWorker(Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const bool ended = WaitFor([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(ended);
  }

  std::vector<std::pair<QString, int>> Rows() const {
    auto* list = testing::Find<QTreeWidget>(&progress, "219");
    std::vector<std::pair<QString, int>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->data(0, kStepStatusRole).toInt());
    return rows;
  }

  testing::WindowsHarness harness;
  korvel::testing::FakeTrayIcon tray{false};
  korvel::testing::FakeSyncRunner runner;
  CSyncProgress progress{harness.config, harness.git, runner, tray};
  WindowsPort windows{harness.messages, harness.launcher, &progress};
  QtUiPort port{windows};
};

TEST_F(QtUiPortTest, AWorkersQuestionsAreAnsweredOnTheUiThread) {
  harness.messages.Answer({cui::MessageAnswer::Yes});
  harness.launcher.AnswerPrompt({SyncPromptAnswer::Button::Ignore, true});
  harness.launcher.Answer("ServerDetails", true);
  std::vector<QThread*> dialogThreads;
  harness.launcher.onCall = [&](const korvel::testing::RecordingAddinLauncher::Call&) {
    dialogThreads.push_back(QThread::currentThread());
  };

  UiAnswer answer = UiAnswer::Cancel;
  SyncPromptAnswer prompt;
  bool server = false;
  bool login = true;
  QThread* workerThread = nullptr;
  OnWorker([&] {
    workerThread = QThread::currentThread();
    answer = port.Ask(Question("ServerGuidChanged"));
    prompt = port.AskSyncPrompt("Amy Pond(amy): Tasks");
    server = port.ShowServerDetails();
    login = port.ShowLoginDetails();  // unscripted: Cancel
  });

  EXPECT_EQ(answer, UiAnswer::Yes);
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Ignore);
  EXPECT_TRUE(prompt.forAllFolders);
  EXPECT_TRUE(server);
  EXPECT_FALSE(login);
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"ServerGuidChanged"});
  EXPECT_EQ(harness.messages.shown().back().icon, cui::MessageIcon::Question);
  EXPECT_EQ(harness.launcher.dialogs(),
            (std::vector<std::string>{"SyncPrompt", "ServerDetails", "LoginDetails"}));
  EXPECT_EQ(harness.launcher.calls()[0].text, "Amy Pond(amy): Tasks");
  // Every dialog belongs to the progress window and ran on the UI thread, not on the worker.
  for (const auto& call : harness.launcher.calls()) EXPECT_EQ(call.owner.data(), &progress);
  for (QThread* thread : dialogThreads) EXPECT_EQ(thread, QApplication::instance()->thread());
  EXPECT_NE(workerThread, QApplication::instance()->thread());
}

TEST_F(QtUiPortTest, AWorkersStepsReachTheListInTheOrderTheyWereMade) {
  OnWorker([&] {
    port.RunStarted();
    port.SetProgressRange(10000);
    const int first = port.StepStarted("Connect to the Korvel server");
    port.StepEnded(first, StepStatus::Succeeded, "");
    const int second = port.StepStarted("Synchronize Tasks folder...");
    port.SetLastStepText("Synchronize Tasks folder... 1/2");
    port.SetProgressPosition(2500);
    port.StepEnded(second, StepStatus::Failed, "Synchronize Tasks folder... failed");
    port.StepStarted("Tidy deleted items folder");
  });
  ASSERT_TRUE(WaitFor([&] { return Rows().size() == 3; }));
  EXPECT_EQ(Rows(), (std::vector<std::pair<QString, int>>{{"Connect to the Korvel server", 2},
                                                          {"Synchronize Tasks folder... failed", 3},
                                                          {"Tidy deleted items folder", 1}}));
  EXPECT_TRUE(progress.runActive());
  EXPECT_EQ(testing::Find<QProgressBar>(&progress, "218")->value(), 2500);
}

// Post never waits: a worker that holds a lock (a log sink) goes on before the box is shown.
TEST_F(QtUiPortTest, PostReturnsBeforeTheBoxIsShown) {
  std::thread worker([&] {
    UiMessage message;
    message.id = "LogError";
    message.text = "The store could not be read";
    message.icon = UiIcon::Error;
    port.Post(message);
  });
  worker.join();  // no event processed meanwhile
  EXPECT_TRUE(harness.messages.shown().empty());
  ASSERT_TRUE(WaitFor([&] { return !harness.messages.shown().empty(); }));
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"LogError"});
}

// The tear-down path: the UI thread shuts the port down and then waits for the worker, which
// is waiting for an answer the UI thread will never give. The worker gets Cancel and ends; the
// abandoned call never reaches a window.
TEST_F(QtUiPortTest, ShutdownReleasesAWorkerThatWaitsWhileTheUiThreadWaitsForIt) {
  harness.messages.Answer({cui::MessageAnswer::Yes});
  harness.launcher.Answer("LoginDetails", true);
  std::atomic<bool> calling{false};
  std::promise<std::pair<UiAnswer, bool>> answers;
  std::thread worker([&] {
    calling = true;
    const UiAnswer answer = port.Ask(Question("UnknownUser"));
    const bool login = port.ShowLoginDetails();
    answers.set_value({answer, login});
  });
  for (int spins = 0; !calling && spins < 2000000; ++spins) std::this_thread::yield();
  ASSERT_TRUE(calling);
  port.Shutdown();
  std::future<std::pair<UiAnswer, bool>> result = answers.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  worker.join();
  EXPECT_EQ(result.get(), std::make_pair(UiAnswer::Cancel, false));
  QCoreApplication::processEvents();
  EXPECT_TRUE(harness.messages.shown().empty());
  EXPECT_TRUE(harness.launcher.calls().empty());
}

// The add-in unloads while a dialog of the run is open: the worker gets Cancel at once, not
// the answer the dialog gives later.
TEST_F(QtUiPortTest, ShutdownWhileTheDialogIsOpenAnswersCancel) {
  harness.launcher.AnswerPrompt({SyncPromptAnswer::Button::Continue, true});
  harness.launcher.onCall = [&](const auto&) { port.Shutdown(); };
  SyncPromptAnswer prompt{SyncPromptAnswer::Button::Continue, true};
  OnWorker([&] { prompt = port.AskSyncPrompt("Tasks"); });
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Cancel);
  EXPECT_FALSE(prompt.forAllFolders);
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"SyncPrompt"});
}

TEST_F(QtUiPortTest, AShutDownPortAnswersCancelOnEveryThreadAndTouchesNothing) {
  port.Shutdown();
  port.Shutdown();  // harmless twice
  EXPECT_TRUE(port.IsShutDown());
  harness.messages.Answer({cui::MessageAnswer::Yes});
  auto everything = [&] {
    EXPECT_EQ(port.Ask(Question("ServerGuidChanged")), UiAnswer::Cancel);
    EXPECT_EQ(port.AskSyncPrompt("Tasks").button, SyncPromptAnswer::Button::Cancel);
    EXPECT_FALSE(port.ShowServerDetails());
    EXPECT_FALSE(port.ShowLoginDetails());
    EXPECT_EQ(port.StepStarted("Connect to the Korvel server"), -1);
    port.StepEnded(0, StepStatus::Succeeded, "");
    port.SetLastStepText("x");
    port.SetProgressRange(10);
    port.SetProgressPosition(5);
    port.RunStarted();
    port.Post(Question("LogError"));
  };
  everything();                // the UI thread
  OnWorker(everything);        // a worker
  QCoreApplication::processEvents();
  EXPECT_TRUE(harness.messages.shown().empty());
  EXPECT_TRUE(harness.launcher.calls().empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(progress.runActive());
}

TEST_F(QtUiPortTest, TheUiThreadsOwnCallsRunAtOnce) {
  harness.messages.Answer({cui::MessageAnswer::No});
  EXPECT_EQ(port.Ask(Question("ServerGuidChanged")), UiAnswer::No);
  EXPECT_EQ(port.StepStarted("Connect to the Korvel server"), 0);
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"ServerGuidChanged"});
}


// A window behind the port that fails: its error stays on the UI thread (Qt's event loop must
// never see it), the worker gets the Cancel answer instead of waiting for good, and the port
// goes on serving later calls.
TEST(QtUiPortFailures, AWindowThatThrowsAnswersCancelAndTheNextCallsStillWork) {
  struct FailingWindows final : SilentUiPort {
    UiAnswer Ask(const UiMessage&) override { throw std::runtime_error("the box could not be made"); }
    void Post(const UiMessage&) override { throw std::runtime_error("the box could not be made"); }
    SyncPromptAnswer AskSyncPrompt(const std::string&) override { throw std::bad_alloc(); }
    bool ShowServerDetails() override { return true; }
    bool ShowLoginDetails() override { throw 42; }
    int StepStarted(const std::string&) override { return 7; }
    void StepEnded(int, StepStatus, const std::string&) override { throw std::runtime_error("no such row"); }
  } windows;
  QtUiPort port{windows};
  korvel::testing::LogCapture log;

  std::atomic<bool> done{false};
  UiAnswer answer = UiAnswer::Yes;
  SyncPromptAnswer prompt{SyncPromptAnswer::Button::Continue, true};
  bool login = true;
  bool server = false;
  int cookie = -1;
  std::thread worker([&] {
    answer = port.Ask(Question("ServerGuidChanged"));
    port.Post(Question("LogError"));
    prompt = port.AskSyncPrompt("Tasks");
    port.StepEnded(0, StepStatus::Failed, "");
    login = port.ShowLoginDetails();
    server = port.ShowServerDetails();
    cookie = port.StepStarted("Tidy deleted items folder");
    done = true;
  });
  const bool ended = WaitFor([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(answer, UiAnswer::Cancel);
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Cancel);
  EXPECT_FALSE(prompt.forAllFolders);
  EXPECT_FALSE(login);
  EXPECT_TRUE(server);
  EXPECT_EQ(cookie, 7);
  // On the UI thread the error is the caller's, as for any call it makes itself.
  EXPECT_THROW(port.Ask(Question("ServerGuidChanged")), std::runtime_error);
  EXPECT_GE(log.Count(google::GLOG_ERROR, "the box could not be made"), 2);
}


// Opens the real sync prompt over its owner and waits in a nested event loop until it closes,
// as the add-in's launcher does; onOpen runs inside that loop once the prompt is up. A guard
// ends the loop after 20 s, so that a prompt nobody closes fails the test instead of hanging it.
class NestedPromptLauncher final : public AddinLauncher {
 public:
  SyncPromptAnswer SyncPrompt(QWidget* owner, const QString& folderText) override {
    CSyncPrompt dialog(folderText, owner);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &dialog, [&] { onOpen(dialog); });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    dialog.open();
    loop.exec();
    closedInTime = !dialog.isVisible();
    return dialog.answer();
  }
  bool ServerDetails(QWidget*) override { return false; }
  bool LoginDetails(QWidget*) override { return false; }
  bool Reconfig(QWidget*) override { return false; }
  bool FolderAccess(QWidget*, CServerConnection&, std::int32_t) override { return false; }
  bool ConfigWizard(QWidget*) override { return false; }
  void SettingsSheet(QWidget*) override {}

  std::function<void(CSyncPrompt&)> onOpen;
  bool closedInTime = false;
};

// The add-in unloads while the worker's prompt is open in its nested loop, and tears down in
// the order the host keeps: the port first, then the progress window's dialogs, then it waits
// for the worker. The worker gets Cancel (not the ticked box), the prompt closes, and the UI
// thread's wait for the worker ends.
TEST_F(QtUiPortTest, TearingDownWhileAPromptIsOpenClosesItAndTheWorkerEnds) {
  NestedPromptLauncher launcher;
  WindowsPort realWindows{harness.messages, launcher, &progress};
  QtUiPort realPort{realWindows};
  std::atomic<bool> workerEnded{false};
  SyncPromptAnswer prompt{SyncPromptAnswer::Button::Continue, true};
  std::thread worker([&] {
    prompt = realPort.AskSyncPrompt("Amy Pond(amy): Tasks");
    workerEnded = true;
  });
  bool tornDown = false;
  launcher.onOpen = [&](CSyncPrompt& dialog) {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.parentWidget(), &progress);
    testing::Find<QCheckBox>(&dialog, "213")->setChecked(true);
    realPort.Shutdown();
    progress.CloseOwnedDialogs();
    worker.join();
    tornDown = true;
  };
  ASSERT_TRUE(WaitFor([&] { return tornDown; }));
  EXPECT_TRUE(workerEnded);
  EXPECT_TRUE(launcher.closedInTime);
  EXPECT_EQ(prompt.button, SyncPromptAnswer::Button::Cancel);
  EXPECT_FALSE(prompt.forAllFolders);
  if (worker.joinable()) worker.join();
}

}  // namespace
}  // namespace korvel::addin::ui
