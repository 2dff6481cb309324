// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/module/addin_fixture.h"

#include "platform/store/store.h"
#include "tests/support/ui/wait_for_events.h"

namespace korvel::addin::module::testing {

namespace ph = platform::host;

// Builds one add-in object around recording doubles and drives it through the calls a host makes:
// connect, act, disconnect. Services() hands the add-in raw pointers to the harness's own members,
// so these have to outlive it, and the harness stays the owner. Settings go into the store file
// first, then Connect() creates the add-in on demand and passes it the modelled application.
// WaitFor() keeps events running while a test waits for work that finishes later.
ServerConnectionOptions TestConnectionOptions() {
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = std::chrono::seconds(20);
  return options;
}

// An empty hostStore falls back to storePath, which is declared before application and so is
// already set here. StoreSettings() writes to storePath in either case, so a host given another
// store won't see those settings.
AddinHarness::AddinHarness(std::string version, std::string hostStore)
    : application(std::move(version), hostStore.empty() ? storePath : hostStore) {
  application.SetExplorerShown(true);
}

// Disconnects while the doubles are still alive. This also happens when a test has disconnected
// already or never connected, so a repeated Disconnect() has to be tolerated.
AddinHarness::~AddinHarness() {
  if (addin_) Disconnect();
  addin_.Reset();
}

void AddinHarness::StoreSettings(const std::function<void(AddinSettings&)>& change) {
  platform::store::Session session;
  session.Logon(storePath);
  platform::store::Folder root = session.Stores().DefaultStore().RootFolder();
  config.Change(change);
  config.SaveToStore(root);
}

void AddinHarness::MakeMenuBar(int toolsControls) {
  ph::CommandBars& bars = application.commandBars();
  std::shared_ptr<ph::CommandBar> menu;
  bars.Add("Menu Bar", ph::BarPosition::kTop, true, false, menu);
  std::shared_ptr<ph::CommandBarControl> file, tools;
  menu->Controls().Add(ph::ControlType::kPopup, 30002, {}, std::nullopt, false, file);
  menu->Controls().Add(ph::ControlType::kPopup, ph::kToolsMenuId, {}, std::nullopt, false, tools);
  tools->SetCaption("&Tools");
  for (int i = 0; i < toolsControls; ++i) {
    std::shared_ptr<ph::CommandBarControl> item;
    tools->AsPopup()->Controls().Add(ph::ControlType::kButton, 40000 + i, {}, std::nullopt, false, item);
    item->SetCaption("Host item " + std::to_string(i + 1));
  }
}

AddinServices AddinHarness::Services() {
  AddinServices services;
  services.config = &config;
  services.git = &git;
  services.messages = &messages;
  services.launcher = &launcher;
  services.desktop = &desktop;
  // The add-in owns the icon; tray only observes it and must not be used once the add-in has
  // destroyed it.
  services.makeTray = [this] {
    auto made = std::make_unique<korvel::testing::FakeTrayIcon>(false);
    tray = made.get();
    return made;
  };
  services.connectionOptions = TestConnectionOptions();
  services.stopBound = stopBound;
  services.setUpLogging = false;
  return services;
}

COutlookAddin& AddinHarness::addin() {
  // Created on first use, so changes to stopBound or other inputs of Services() count only before
  // the first call of addin() or Connect().
  if (!addin_) addin_ = ph::Ref<COutlookAddin>::Adopt(COutlookAddin::Create(Services()));
  return *addin_;
}

ph::HResult AddinHarness::Connect(ph::Application* app) {
  std::vector<std::string> custom;
  return addin().OnConnection(app, ph::ConnectMode::kStartup, {"KORVELOLAddin.OutlookAddin", ""}, custom);
}

ph::HResult AddinHarness::Disconnect() {
  std::vector<std::string> custom;
  return addin().OnDisconnection(ph::DisconnectMode::kHostShutdown, custom);
}

std::vector<std::string> AddinHarness::Boxes() const {
  std::vector<std::string> names;
  for (const auto& shown : messages.shown()) {
    if (shown.kind == korvel::test::ShownMessage::Kind::Box) names.push_back(shown.objectName.toStdString());
  }
  return names;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return korvel::testing::WaitWhileEventsRun(condition, timeout);
}

}  // namespace korvel::addin::module::testing
