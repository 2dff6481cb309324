// SPDX-License-Identifier: Apache-2.0
// KorvelHost with the Korvel add-in against the real KorvelServer: a click on the ribbon's or
// the tool bar's Synchronize runs a synchronisation whose items then show in the host's item
// list; Settings during a run shows only the busy message; and a host closed in the middle of
// a run ends within its bound and loses nothing (the next run ends with every item once).
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/module/module_registration.h"
#include "addin/module/outlook_addin.h"
#include "host/ribbon_view.h"
#include "platform/store/store.h"
#include "tests/addin/sync/sync_fixture.h"
#include "tests/host/host_fixture.h"
#include "tests/support/addin/ui/fake_tray_icon.h"
#include "tests/support/addin/ui/recording_addin_launcher.h"
#include "tests/support/addin/ui/recording_desktop.h"

namespace korvel::host {
namespace {

namespace ph = platform::host;
namespace store = platform::store;
using addin::testing::SyncClient;
using addin::testing::SyncServer;
using testing::HostHarness;
using testing::WaitFor;

constexpr const char* kAmyCalendar = "/Korvel Public Folder/Amy Pond(amy)/Calendar";

class HostSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<SyncServer>();
    amyId = server->AddUser("amy", "Amy Pond", "amy-pw");
    roryId = server->AddUser("rory", "Rory Williams", "rory-pw");
    server->ShareAll(amyId, roryId, 15);
    amy = std::make_unique<SyncClient>(*server, "amy", "amy-pw");
    amy->Share("/Calendar", true);
  }
  void TearDown() override {
    harness.Stop();
    addinRef.Reset();
  }

  void AmyAddsItems(int count) {
    for (int i = 0; i < count; ++i) amy->AddItem("/Calendar", "Appointment " + std::to_string(100 + i));
    ASSERT_EQ(amy->Sync(), 0);
  }

  // Rory's store says the add-in is configured against the server (through its proxy).
  void ConfigureRory() {
    addin::CServerConnection probe(ConnectionOptions());
    std::string guid;
    ASSERT_EQ(probe.Connect("127.0.0.1", server->proxy().port(), std::chrono::seconds(5)), 1);
    ASSERT_EQ(probe.GetServerGUID(guid), 0);
    probe.Disconnect();
    store::Session session;
    session.Logon(harness.storePath);
    store::Folder root = session.Stores().DefaultStore().RootFolder();
    config.Change([&](addin::AddinSettings& s) {
      s.serverAddress = "127.0.0.1";
      s.port = server->proxy().port();
      s.userName = "rory";
      s.serverGuid = guid;
      s.myUserId = roryId;
      s.configured = 1;
    });
    config.SetPassword("rory-pw");
    config.SaveToStore(root);
  }

  static addin::ServerConnectionOptions ConnectionOptions() {
    addin::ServerConnectionOptions options;
    options.replaceLoopbackAddress = false;
    options.replyTimeout = std::chrono::seconds(20);
    return options;
  }

  // The host with the add-in connected in it, made in this process with recording services.
  addin::module::COutlookAddin& StartHost(const std::string& version) {
    harness.Start(version);
    addin::module::AddinServices services;
    services.config = &config;
    services.git = &git;
    services.messages = &harness.messages;
    services.launcher = &launcher;
    services.desktop = &desktop;
    services.makeTray = [] { return std::make_unique<korvel::testing::FakeTrayIcon>(false); };
    services.connectionOptions = ConnectionOptions();
    services.stopBound = std::chrono::seconds(30);
    services.setUpLogging = false;
    auto* made = addin::module::COutlookAddin::Create(std::move(services));
    addinRef = ph::Ref<addin::module::COutlookAddin>::Adopt(made);
    const AddinStatus& status = harness.shell().LoadAddinObject(
        addin::module::KorvelManifest("/in/this/process"), addinRef.Query<ph::AddInExtensibility>());
    EXPECT_EQ(status.state, AddinStatus::State::kLoaded) << status.message;
    QCoreApplication::processEvents();
    return *made;
  }

  std::vector<std::string> SortedListedSubjects(const std::string& path) {
    if (!harness.Select(path)) return {};
    std::vector<std::string> subjects = harness.ListedSubjects();
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  static std::vector<std::string> Expected(int count) {
    std::vector<std::string> subjects;
    for (int i = 0; i < count; ++i) subjects.push_back("Appointment " + std::to_string(100 + i));
    return subjects;
  }

  // The host's user first: every client below keeps its keys in this home.
  HostHarness harness;
  std::unique_ptr<SyncServer> server;
  std::int32_t amyId = 0, roryId = 0;
  std::unique_ptr<SyncClient> amy;
  addin::CClientIni ini{addin::ClientIniPaths::InFolder(harness.user.home() + "/rory-ini")};
  addin::CAddinConfig config{ini};
  addin::CGIT git;
  korvel::testing::RecordingAddinLauncher launcher;
  korvel::testing::RecordingDesktop desktop;
  ph::Ref<addin::module::COutlookAddin> addinRef;
};

TEST_F(HostSyncTest, TheRibbonsSynchronizeBringsTheItemsIntoTheList) {
  AmyAddsItems(3);
  ConfigureRory();
  addin::module::COutlookAddin& addin = StartHost("14.0.0.4760");
  EXPECT_EQ(harness.window().findChild<QToolBar*>("KORVEL"), nullptr);
  RibbonView* ribbon = harness.window().ribbon();
  ASSERT_EQ(ribbon->count(), 1);
  EXPECT_EQ(ribbon->tabText(0), "Korvel");
  auto* sync = ribbon->findChild<QToolButton*>("Synchronize");
  auto* settings = ribbon->findChild<QToolButton*>("Settings");
  ASSERT_TRUE(sync && settings);

  sync->click();
  ASSERT_TRUE(addin.worker().Busy());
  // Settings while the run goes on: the busy message and nothing else.
  settings->click();
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"SettingsBusy"});
  EXPECT_TRUE(launcher.calls().empty());

  ASSERT_TRUE(WaitFor([&] { return !addin.worker().Busy(); }));
  EXPECT_EQ(addin.worker().LastResult(), 0);
  EXPECT_EQ(SortedListedSubjects(kAmyCalendar), Expected(3));
}

TEST_F(HostSyncTest, TheToolBarsSynchronizeBringsTheItemsIntoTheList) {
  AmyAddsItems(2);
  ConfigureRory();
  addin::module::COutlookAddin& addin = StartHost("12.0.6423");
  EXPECT_FALSE(harness.window().ribbon()->isVisible());
  auto* bar = harness.window().findChild<QToolBar*>("KORVEL");
  ASSERT_NE(bar, nullptr);
  auto* tools = harness.window().findChild<QMenu*>("Menu:Tools");
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(tools->actions()[0]->menu(), nullptr);
  EXPECT_EQ(tools->actions()[0]->menu()->objectName(), "Menu:Korvel");  // position 1: the host's Tools has 1 control
  auto* sync = bar->findChild<QAction*>("Button:Synchronize");
  ASSERT_NE(sync, nullptr);
  sync->trigger();
  ASSERT_TRUE(WaitFor([&] { return !addin.worker().Busy(); }));
  EXPECT_EQ(addin.worker().LastResult(), 0);
  EXPECT_EQ(SortedListedSubjects(kAmyCalendar), Expected(2));

  // The Tools menu's entry runs the same command.
  amy->AddItem("/Calendar", "Appointment 102");
  ASSERT_EQ(amy->Sync(), 0);
  QAction* menuSync = tools->actions()[0]->menu()->findChild<QAction*>("Button:Synchronize");
  ASSERT_NE(menuSync, nullptr);
  menuSync->trigger();
  ASSERT_TRUE(WaitFor([&] { return !addin.worker().Busy(); }));
  EXPECT_EQ(SortedListedSubjects(kAmyCalendar), Expected(3));
}

TEST_F(HostSyncTest, AHostClosedDuringARunEndsWithinItsBoundAndLosesNothing) {
  constexpr int kItems = 60;
  AmyAddsItems(kItems);
  ConfigureRory();
  // A slow server: each download waits, so that the run is in the middle of the folder.
  server->proxy().Delay("GetItem", std::chrono::milliseconds(100), kItems);
  addin::module::COutlookAddin& addin = StartHost("14.0.0.4760");
  harness.window().ribbon()->findChild<QToolButton*>("Synchronize")->click();
  auto mirrored = [&]() -> std::size_t {
    auto folder = harness.Folder(kAmyCalendar);
    return folder ? folder->Items().Count() : 0;
  };
  ASSERT_TRUE(WaitFor([&] { return mirrored() >= 5; }));
  ASSERT_TRUE(addin.worker().Busy());

  harness.Stop();  // the window closes: the add-in is disconnected first
  EXPECT_FALSE(addin.worker().Busy());
  EXPECT_FALSE(addin.sessionOpen());
  EXPECT_NE(addin.worker().LastResult(), 0);
  addinRef.Reset();

  // The next start finishes the job: every item once, here and on the server.
  HostHarness& again = harness;
  addin::module::COutlookAddin& second = StartHost("14.0.0.4760");
  // The server may not have seen the first connection close yet, and then refuses the user's
  // second one (100) for a moment: a later run gets in.
  for (int attempt = 0; attempt < 50; ++attempt) {
    again.window().ribbon()->findChild<QToolButton*>("Synchronize")->click();
    ASSERT_TRUE(WaitFor([&] { return !second.worker().Busy(); }, std::chrono::seconds(120)));
    if (second.worker().LastResult() != 100) break;
    QTest::qWait(100);
  }
  EXPECT_EQ(second.worker().LastResult(), 0);
  EXPECT_EQ(SortedListedSubjects(kAmyCalendar), Expected(kItems));
  const auto ids = server->FolderIds("Calendar");
  std::size_t onServer = 0;
  for (std::int32_t id : ids) onServer += server->ItemIds(id).size();
  EXPECT_EQ(onServer, static_cast<std::size_t>(kItems));
}

}  // namespace
}  // namespace korvel::host
