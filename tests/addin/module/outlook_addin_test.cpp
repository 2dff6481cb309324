// SPDX-License-Identifier: Apache-2.0
// The add-in object in a host of the model: which user interface each host version gets, the
// start-up without a main window, the wizard while not configured, a start-up that fails
// leaving nothing behind, a tear-down that runs every step, and the commands during a run.
#include "addin/module/outlook_addin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "addin/addin_log.h"
#include "platform/host/ribbon.h"
#include "tests/support/addin/silent_server.h"
#include "platform/store/store.h"
#include "tests/addin/module/addin_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin::module {
namespace {

namespace ph = platform::host;
namespace store = platform::store;
using testing::AddinHarness;
using testing::WaitFor;

using korvel::testing::SilentServer;

// Each test builds a harness, usually stores settings with this helper, connects the add-in and
// checks what it left in the host, the store and the recording doubles. The helper writes a
// complete account with configured = 1, which keeps the wizard from opening at the start. The port
// decides how a run goes: port 1 has no listener, while a SilentServer accepts and never replies.
// onFailure = 1 makes a run that can't reach its server ask for the server's details. The call has
// to come before Connect(), because the add-in reads the store there.
void Configure(AddinHarness& harness, std::uint16_t port, int onFailure = 0) {
  harness.StoreSettings([&](AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.port = port;
    s.userName = "amy";
    s.password = "pond";
    s.serverGuid = "{11111111-1111-1111-1111-111111111111}";
    s.configured = 1;
    s.onFailureChoice = onFailure;
  });
}

// The captions of a bar's or menu's controls.
std::vector<std::string> Captions(const ph::CommandBarControls& controls) {
  std::vector<std::string> captions;
  for (const auto& control : controls.All()) captions.push_back(control->Caption());
  return captions;
}

TEST(OutlookAddin, TheHostVersionGivesTheRibbonOrTheToolBarAndTheToolsMenu) {
  struct Case {
    const char* version;
    int toolsControls;
    bool ribbon;
    int popupPosition;  // of "Korvel" in the Tools menu (command-bar path)
  };
  // The popup's expected place depends on how full the Tools menu was: with 0 or 2 controls it
  // comes first, with 3 or 5 it comes third. A bare "14" and an empty version both expect the tool
  // bar, although "14.0.0.4760" and "16.0" expect the ribbon.
  const Case cases[] = {
      {"14.0.0.4760", 2, true, 0}, {"16.0", 3, true, 0},  {"12.0.6423", 2, false, 1},
      {"12.0.6423", 3, false, 3},  {"11.0", 5, false, 3}, {"14", 0, false, 1},
      {"", 2, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("version \"") + c.version + "\" with " + std::to_string(c.toolsControls) + " tools");
    AddinHarness harness(c.version);
    Configure(harness, 1);
    harness.MakeMenuBar(c.toolsControls);
    ASSERT_EQ(harness.Connect(), ph::kOk);
    EXPECT_TRUE(harness.addin().connected());
    EXPECT_EQ(harness.addin().usesRibbon(), c.ribbon);
    ASSERT_NE(harness.addin().progressWindow(), nullptr);
    ph::CommandBars& bars = harness.application.commandBars();
    auto tools = bars.FindControl(ph::kToolsMenuId)->AsPopup();
    // A host with a ribbon must keep its command bars untouched: no bar of the add-in, and as many
    // Tools controls as before. The rest of the loop body is about command bars only, so this case
    // leaves here and the harness's destructor disconnects.
    if (c.ribbon) {
      EXPECT_EQ(bars.Item("KORVEL"), nullptr);
      EXPECT_EQ(tools->Controls().Count(), c.toolsControls);
      continue;
    }
    auto bar = bars.Item("KORVEL");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(bar->Temporary());
    ASSERT_EQ(Captions(bar->Controls()), (std::vector<std::string>{"Synchronize", "Settings..."}));
    // Item() counts from 1, so Item(1) is the first caption, "Synchronize", and Item(2) is
    // "Settings...".
    const auto* sync = bar->Controls().Item(1)->AsButton();
    const auto* settings = bar->Controls().Item(2)->AsButton();
    EXPECT_EQ(sync->TooltipText(), "Synchronize with Korvel");
    EXPECT_EQ(sync->Tag(), "Synchronize tag");
    EXPECT_EQ(settings->TooltipText(), "Setting options for Korvel");
    EXPECT_EQ(settings->Tag(), "Settings tag");
    for (const auto* button : {sync, settings}) {
      EXPECT_EQ(button->Style(), ph::ButtonStyle::kIconAndCaption);
      EXPECT_FALSE(button->Face().bytes.empty());
      EXPECT_TRUE(button->Visible() && button->Enabled());
      // Exactly one sink per button: with none a click would go unheard, with two it would be
      // handled twice.
      EXPECT_EQ(button->SinkCount(), 1u);
    }
    EXPECT_NE(sync->Face(), settings->Face());
    auto popup = tools->Controls().Item(c.popupPosition);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->AsPopup(), nullptr);
    EXPECT_EQ(popup->Caption(), "Korvel");
    EXPECT_TRUE(popup->BeginGroup() && popup->Visible() && popup->Enabled());
    EXPECT_EQ(Captions(popup->AsPopup()->Controls()), (std::vector<std::string>{"Synchronize", "Settings..."}));
    // The menu items share the captions of the bar's buttons but carry neither tooltip nor tag.
    for (const auto& item : popup->AsPopup()->Controls().All()) {
      EXPECT_TRUE(item->TooltipText().empty());
      EXPECT_TRUE(item->Tag().empty());
      EXPECT_EQ(item->AsButton()->SinkCount(), 1u);
    }
    EXPECT_EQ(harness.Disconnect(), ph::kOk);
    // The popup was fetched before the disconnect, so its items can still be inspected here. A
    // count of 0 shows that the add-in took back the sinks it had connected.
    for (const auto& item : popup->AsPopup()->Controls().All()) EXPECT_EQ(item->AsButton()->SinkCount(), 0u);
  }
}

// Runs without Connect(): the description and the callbacks have to work on an add-in that has no
// session yet.
TEST(OutlookAddin, TheRibbonDescriptionAndItsCallbacks) {
  AddinHarness harness;
  std::string xml;
  // A null output pointer is refused with kErrPointer. The next call shows that the ribbon id
  // isn't checked, since "any id" also gets the description.
  EXPECT_EQ(harness.addin().GetCustomUI(ph::kExplorerRibbonId, nullptr), ph::kErrPointer);
  ASSERT_EQ(harness.addin().GetCustomUI("any id", &xml), ph::kOk);
  const ph::RibbonParseResult parsed = ph::ParseRibbonXml(xml);
  ASSERT_TRUE(parsed.ribbon) << parsed.error;
  ASSERT_EQ(parsed.ribbon->tabs.size(), 1u);
  const ph::RibbonTab& tab = parsed.ribbon->tabs[0];
  EXPECT_EQ(tab.id, "Korvel");
  EXPECT_EQ(tab.label, "Korvel");
  ASSERT_EQ(tab.groups.size(), 1u);
  EXPECT_EQ(tab.groups[0].id, "KorvelTool");
  EXPECT_EQ(tab.groups[0].label, "Korvel Tool");
  ASSERT_EQ(tab.groups[0].buttons.size(), 2u);
  const ph::RibbonButton& sync = tab.groups[0].buttons[0];
  const ph::RibbonButton& settings = tab.groups[0].buttons[1];
  EXPECT_EQ(sync.label, "Synchronize");
  EXPECT_EQ(sync.supertip, "Synchronize with Korvel");
  EXPECT_EQ(sync.imageMso, "ListSynchronize");
  EXPECT_EQ(sync.onAction, "SynchronizeClicked");
  EXPECT_EQ(settings.label, "Settings...");
  EXPECT_EQ(settings.supertip, "Setting options for Korvel");
  EXPECT_EQ(settings.onAction, "SettingsClicked");
  EXPECT_TRUE(sync.large && settings.large);
  EXPECT_EQ(harness.addin().InvokeAction("Refresh", {"x", ""}), ph::kErrUnknownName);

  // The interfaces the host asks for, one object behind all of them.
  void* object = nullptr;
  EXPECT_EQ(harness.addin().QueryInterface("KorvelHost.Nothing", &object), ph::kErrNoInterface);
  EXPECT_EQ(object, nullptr);
  // The returned pointer carries a reference, which Adopt takes over and releases at the end of
  // the test. The cast from void* is valid only because the pointer was stored as the interface
  // that was asked for.
  ASSERT_EQ(harness.addin().QueryInterface(ph::RibbonDispatch::kInterfaceId, &object), ph::kOk);
  auto dispatch = ph::Ref<ph::RibbonDispatch>::Adopt(static_cast<ph::RibbonDispatch*>(object));
  EXPECT_EQ(dispatch->InvokeAction("Nope", {}), ph::kErrUnknownName);
}

TEST(OutlookAddin, WithoutAMainWindowItStopsAfterTheSessionAndTheSettings) {
  // Both ways of having no window expect kFalse, which is not a failure: the session stays open
  // and the settings are read, but no user interface appears.
  for (bool noApplication : {false, true}) {
    SCOPED_TRACE(noApplication ? "no application" : "no active explorer");
    AddinHarness harness("12.0.6423");
    Configure(harness, 4242);
    harness.MakeMenuBar(2);
    // Configure() left 4242 in the config object as well as in the store. Overwriting the copy in
    // memory with 1 makes the later check for 4242 prove that Connect() really read the store.
    harness.config.Set(&AddinSettings::port, 1);  // what the store says must come back
    harness.application.SetExplorerShown(false);
    EXPECT_EQ(harness.Connect(noApplication ? nullptr : &harness.application), ph::kFalse);
    EXPECT_TRUE(harness.addin().sessionOpen());
    // The settings come from the host's store; without an application from the user's default
    // store, which the session made.
    if (noApplication) {
      struct stat info{};
      EXPECT_EQ(::stat(platform::store::Session::DefaultStorePath().c_str(), &info), 0);
    } else {
      EXPECT_EQ(harness.config.Get(&AddinSettings::port), 4242);
    }
    EXPECT_FALSE(harness.addin().connected());
    EXPECT_EQ(harness.application.commandBars().Item("KORVEL"), nullptr);
    EXPECT_EQ(harness.application.commandBars().FindControl(ph::kToolsMenuId)->AsPopup()->Controls().Count(), 2);
    EXPECT_EQ(harness.addin().progressWindow(), nullptr);
    EXPECT_TRUE(harness.launcher.calls().empty());
    // A start-up that stopped halfway still has a session to close, so Disconnect() must work
    // although connected() is false.
    EXPECT_EQ(harness.Disconnect(), ph::kOk);
    EXPECT_FALSE(harness.addin().sessionOpen());
  }
}

// No settings are stored here, so the add-in sees itself as not configured.
TEST(OutlookAddin, NotConfiguredTheWizardOpensAtStartAndForEitherCommand) {
  AddinHarness harness;
  ASSERT_EQ(harness.Connect(), ph::kOk);
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"ConfigWizard"});
  // Drops the wizard recorded at the start, so that the two entries expected below come from the
  // two commands alone.
  harness.launcher.Clear();
  EXPECT_EQ(harness.addin().InvokeAction("SynchronizeClicked", {"Synchronize", ""}), ph::kOk);
  EXPECT_EQ(harness.addin().InvokeAction("SettingsClicked", {"Settings", ""}), ph::kOk);
  EXPECT_EQ(harness.launcher.dialogs(), (std::vector<std::string>{"ConfigWizard", "ConfigWizard"}));
  // The Synchronize command opened the wizard instead of starting a run.
  EXPECT_FALSE(harness.addin().worker().Busy());
}

TEST(OutlookAddin, AFailedStartUpLeavesNothingBehindAndIsReported) {
  korvel::testing::TempFolder folder;
  {
    SCOPED_TRACE("the store cannot be opened");
    AddinHarness harness("12.0.6423", folder.path());  // a folder, not a store
    // With the Tools menu in place, the store is the only thing that can make this start-up fail.
    harness.MakeMenuBar(2);
    const ph::HResult result = harness.Connect();
    EXPECT_TRUE(ph::Failed(result)) << std::hex << result;
    ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"LogError"});
    EXPECT_NE(harness.messages.shown()[0].text.toStdString().find("Logon Store Error"), std::string::npos);
    // The sink is reached through Instance() and outlives the harness, so one left attached would
    // carry over into later tests.
    EXPECT_FALSE(MsgBoxSink::Instance().attached());
    EXPECT_FALSE(harness.addin().sessionOpen());
    EXPECT_EQ(harness.application.commandBars().Item("KORVEL"), nullptr);
    EXPECT_EQ(harness.addin().progressWindow(), nullptr);
    // The lookup has to fail: an entry left in the interface table would refer to a session that
    // is closed.
    std::optional<store::Store> registered;
    EXPECT_TRUE(ph::Failed(harness.git.GetStore(registered)));
  }
  {
    SCOPED_TRACE("the host has no Tools menu");
    AddinHarness harness("12.0.6423");
    Configure(harness, 1);
    std::shared_ptr<ph::CommandBar> menu;
    // This menu bar has no Tools popup, so the failure comes late, after the session, the settings
    // and the tool bar. The checks below cover the undoing of those earlier steps.
    harness.application.commandBars().Add("Menu Bar", ph::BarPosition::kTop, true, false, menu);
    const ph::HResult result = harness.Connect();
    EXPECT_EQ(result, ph::kErrNoInterface);
    EXPECT_EQ(harness.application.commandBars().Item("KORVEL"), nullptr);  // made, then taken away
    EXPECT_FALSE(harness.addin().connected());
    EXPECT_FALSE(harness.addin().sessionOpen());
    EXPECT_EQ(harness.addin().progressWindow(), nullptr);
    EXPECT_FALSE(MsgBoxSink::Instance().attached());
    std::optional<store::Folder> root;
    EXPECT_TRUE(ph::Failed(harness.git.GetRootFolder(root)));
  }
}

TEST(OutlookAddin, TheTearDownRunsEveryStepWhenOneFails) {
  AddinHarness harness("12.0.6423");
  Configure(harness, 1);
  harness.MakeMenuBar(2);
  ASSERT_EQ(harness.Connect(), ph::kOk);
  // The host dropped one sink's connection already: unadvising it fails.
  auto sync = harness.application.commandBars().Item("KORVEL")->Controls().Item(1);
  // Removes Synchronize's sink behind the add-in's back. Its own attempt during the tear-down then
  // finds no connection, and Disconnect() reports that as kErrNoConnection after finishing the
  // other steps.
  ASSERT_EQ(sync->AsButton()->Unadvise(1), ph::kOk);
  auto settings = harness.application.commandBars().Item("KORVEL")->Controls().Item(2);
  const std::string temp = harness.config.TempFolder();
  struct stat info{};
  // The folder must exist now, or the check after the tear-down that it is gone would prove
  // nothing.
  ASSERT_EQ(::stat(temp.c_str(), &info), 0);
  harness.config.Set(&AddinSettings::showProgress, 0);  // unsaved until the tear-down

  EXPECT_EQ(harness.Disconnect(), ph::kErrNoConnection);
  EXPECT_EQ(settings->AsButton()->SinkCount(), 0u);  // the sinks after the failing one too
  EXPECT_FALSE(harness.addin().connected());
  EXPECT_NE(::stat(temp.c_str(), &info), 0);
  EXPECT_FALSE(harness.addin().sessionOpen());
  std::optional<store::Store> registered;
  EXPECT_TRUE(ph::Failed(harness.git.GetStore(registered)));
  // The icon belongs to the add-in, which the harness still holds after Disconnect(), so it can be
  // asked whether it is hidden.
  ASSERT_NE(harness.tray, nullptr);
  EXPECT_FALSE(harness.tray->IsShown());
  // A new session reads the value from the store file itself, so the 0 can't come from the config
  // object in memory.
  platform::store::Session session;
  session.Logon(harness.storePath);
  const store::Value saved =
      session.Stores().DefaultStore().RootFolder().Fields(store::DaslName(settings_tag::kShowProgress));
  // The type is asserted first because std::get throws when the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<std::int16_t>(saved));
  EXPECT_EQ(std::get<std::int16_t>(saved), 0);
}

TEST(OutlookAddin, DuringARunSettingsShowOnlyTheBusyMessageAndTheTearDownEndsTheRun) {
  // Declared before the harness and therefore destroyed after it, so the server is still there
  // when the harness's destructor disconnects.
  SilentServer server;
  AddinHarness harness;
  Configure(harness, server.port());
  ASSERT_EQ(harness.Connect(), ph::kOk);
  EXPECT_EQ(harness.addin().InvokeAction("SynchronizeClicked", {"Synchronize", ""}), ph::kOk);
  ASSERT_TRUE(harness.addin().worker().Busy());
  auto* progress = harness.addin().progressWindow();
  ASSERT_NE(progress, nullptr);
  // The refused Settings command must leave the automatic synchronization as it was, whether its
  // timer was running or not.
  const bool timerBefore = progress->autoSyncTimer().isActive();
  EXPECT_EQ(harness.addin().InvokeAction("SettingsClicked", {"Settings", ""}), ph::kOk);
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"SettingsBusy"});
  EXPECT_EQ(harness.messages.shown()[0].text.toStdString(),
            "A synchronization currently in progress.\nYou can't open the Settings dialog at this time.");
  EXPECT_TRUE(harness.launcher.calls().empty());
  EXPECT_EQ(progress->autoSyncTimer().isActive(), timerBefore);
  // Waits for the accepted connection, so that the tear-down meets a run that has already reached
  // the server and not one that is still starting.
  ASSERT_TRUE(WaitFor([&] { return server.accepted > 0; }));

  // The reply time-out is 20 s and the bound 30 s: only the interrupt ends it in time.
  EXPECT_EQ(harness.Disconnect(), ph::kOk);
  EXPECT_FALSE(harness.addin().worker().Busy());
  // A run that was broken off must not report 0, the result of a success.
  EXPECT_NE(harness.addin().worker().LastResult(), 0);
  EXPECT_FALSE(harness.addin().sessionOpen());
}

TEST(OutlookAddin, ATearDownWhileTheRunWaitsForAnAnswerAnswersCancel) {
  // A server that is not there, and the choice "prompt for the server's details": the run
  // asks for them, and while the dialog is open the host tears the add-in down.
  AddinHarness harness;
  Configure(harness, 1, 1);  // nothing listens on port 1
  ASSERT_EQ(harness.Connect(), ph::kOk);
  // Serves as "not torn down yet": the wait below ends as soon as the callback stores another
  // result.
  ph::HResult teardown = ph::kErrUnexpected;
  bool busyInDialog = false;
  // Runs inside the launcher's dialog call, so Disconnect() is entered while the run is still
  // waiting for that dialog's answer. Other dialogs are passed over, which keeps the tear-down at
  // this one point.
  harness.launcher.onCall = [&](const korvel::testing::RecordingAddinLauncher::Call& call) {
    if (call.dialog != "ServerDetails") return;
    busyInDialog = harness.addin().worker().Busy();
    teardown = harness.Disconnect();
  };
  harness.launcher.Answer("ServerDetails", true);  // "OK" comes too late: dropped
  EXPECT_EQ(harness.addin().InvokeAction("SynchronizeClicked", {"Synchronize", ""}), ph::kOk);
  // The command only starts the run. Events have to be processed here for the dialog to open and
  // the callback to fire.
  ASSERT_TRUE(WaitFor([&] { return teardown != ph::kErrUnexpected; }));
  EXPECT_TRUE(busyInDialog);
  EXPECT_EQ(teardown, ph::kOk);
  EXPECT_FALSE(harness.addin().worker().Busy());
  EXPECT_NE(harness.addin().worker().LastResult(), 0);
  // One entry only: after the cancel the run must not ask again.
  EXPECT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"ServerDetails"});
}

TEST(OutlookAddin, ATearDownWhileTheRunWaitsForTheWindowsEndsIt) {
  // The UI thread answers nothing (no events run) while the run waits for its first row.
  AddinHarness harness;
  Configure(harness, 1);
  ASSERT_EQ(harness.Connect(), ph::kOk);
  EXPECT_EQ(harness.addin().InvokeAction("SynchronizeClicked", {"Synchronize", ""}), ph::kOk);
  ASSERT_TRUE(harness.addin().worker().Busy());
  // Called straight after the command, with no WaitFor() between them, since processing events
  // would let the run get past its wait. Disconnect() blocks the very thread the run is waiting
  // for, so it has to release the run itself.
  EXPECT_EQ(harness.Disconnect(), ph::kOk);
  EXPECT_FALSE(harness.addin().worker().Busy());
  EXPECT_FALSE(harness.addin().sessionOpen());
}

}  // namespace
}  // namespace korvel::addin::module
