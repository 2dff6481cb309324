// SPDX-License-Identifier: Apache-2.0
// The add-in's log: set-up from KorvelClient.ini, the message-box sink, the folder dump and
// the names items get in the log.
#include "addin/addin_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/addin/log_capture.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

using testing::RecordingUiPort;
using testing::UiCall;

TEST(AddinLog, LoggingOffSetsNoFolderAndAttachedSinksStillHearEverything) {
  korvel::testing::TempFolder temp;
  CClientIni ini(ClientIniPaths::InFolder(temp.path()));
  EXPECT_EQ(SetUpAddinLogging(ini), "");
  EXPECT_EQ(FLAGS_log_dir, "");
  korvel::testing::LogCapture log;
  LOG(INFO) << "still heard";
  EXPECT_TRUE(log.Has("still heard"));
}

TEST(AddinLog, LoggingOnWritesLogFilesIntoTheLogFolder) {
  korvel::testing::TempFolder temp;
  CClientIni ini(ClientIniPaths::InFolder(temp.path()));
  ini.SetLogging(1);
  const std::string folder = SetUpAddinLogging(ini);
  EXPECT_EQ(folder, temp.path() + "/Log");
  LOG(INFO) << "into the file";
  FlushAddinLog();
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    found = found || entry.path().filename().string().rfind("KORVELOLAddin", 0) == 0;
  EXPECT_TRUE(found);
  google::ShutdownGoogleLogging();  // the folder goes with the test
  FLAGS_log_dir = "";
}

// Warnings and errors become boxes while the sink is attached, from any thread; info shows
// nothing, and nothing shows once it is detached.
TEST(AddinLog, TheMessageBoxSinkShowsWarningsAndErrorsWhileAttached) {
  RecordingUiPort port;
  MsgBoxSink& sink = MsgBoxSink::Instance();
  sink.Attach(port);
  LOG(INFO) << "Temp path: /tmp/x";
  LOG(WARNING) << "Login failed, return 106";
  std::thread([] { LOG(ERROR) << "Logon Store Error"; }).join();
  sink.Detach();
  sink.Detach();
  LOG(ERROR) << "after the start-up";
  const auto boxes = port.calls(UiCall::Kind::Post);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Login failed, return 106");
  EXPECT_EQ(boxes[0].icon, UiIcon::Warning);
  EXPECT_EQ(boxes[0].title, kAddinCaption);
  EXPECT_EQ(boxes[1].text, "Logon Store Error");
  EXPECT_EQ(boxes[1].icon, UiIcon::Error);
  EXPECT_FALSE(sink.attached());
}

// A port that logs while it shows a box, as a real one may: the box is posted after glog let
// go of its locks, so this ends instead of deadlocking.

TEST(AddinLog, ThePortIsCalledOutsideTheLogsLocks) {
  struct Port final : SilentUiPort {
    UiAnswer Ask(const UiMessage&) override { return UiAnswer::Ok; }
    void Post(const UiMessage& message) override {
      LOG(INFO) << "posting " << message.text;
      ++posted;
    }
    std::atomic<int> posted{0};
  };
  auto port = std::make_shared<Port>();
  MsgBoxSink::Instance().Attach(*port);
  auto done = std::async(std::launch::async, [] { LOG(WARNING) << "a warning on the worker"; });
  const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  MsgBoxSink::Instance().Detach();
  ASSERT_TRUE(ended);
  EXPECT_EQ(port->posted, 1);
}

TEST(AddinLog, OneMessageWithoutTheSink) {
  RecordingUiPort port;
  ShowLogMessageBox(port, google::GLOG_ERROR, "InitGIT failed!");
  ShowLogMessageBox(port, google::GLOG_INFO, "IID_IGlobalInterfaceTable OK");
  ASSERT_EQ(port.boxes().size(), 1u);
  EXPECT_EQ(port.boxes()[0].kind, UiCall::Kind::Ask);
  EXPECT_EQ(port.boxes()[0].text, "InitGIT failed!");
  EXPECT_EQ(port.boxes()[0].icon, UiIcon::Error);
}

TEST(AddinLog, FolderRecordsAreDumpedOneLineEach) {
  korvel::testing::LogCapture log;
  LogFolderRecords({{7, "Calendar", -1, 3, 1, "20240101120000000", 15}, {8, "Sub", 7, 3, 1, "20240101120000001", 1}});
  EXPECT_EQ(log.Count(google::GLOG_INFO, "Access: 15, folder type: 1, id: 7, name: Calendar, parent id:-1, "
                                         "timestamp: 20240101120000000, user id: 3"),
            1);
  EXPECT_EQ(log.Count(google::GLOG_INFO, "id: 8, name: Sub, parent id:7"), 1);
}

TEST(AddinLog, ItemsAreNamedByEntryIdUnlessDetailLoggingIsOn) {
  EXPECT_EQ(ItemLogName("00AB", "Salary review", false), "00AB");
  EXPECT_EQ(ItemLogName("00AB", "Salary review", true), "00AB \"Salary review\"");
}

}  // namespace
}  // namespace korvel::addin
