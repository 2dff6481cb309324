// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in object in this process, against a host of the model (platform/host): a user with
// a personal store file, the settings and the interface table the add-in is given, and
// recording doubles for the message boxes, the dialogs, the desktop and the tray.
#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/module/outlook_addin.h"
#include "host/host_application.h"
#include "platform/host/object_model.h"
#include "tests/support/addin/ui/fake_tray_icon.h"
#include "tests/support/addin/ui/recording_addin_launcher.h"
#include "tests/support/addin/ui/recording_desktop.h"
#include "tests/support/addin/user_environment.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::addin::module::testing {

// Connections of the tests: 127.0.0.1 as it stands, replies within 20 s.
ServerConnectionOptions TestConnectionOptions();

struct AddinHarness {
  // The host's store: storePath, else a new one in the user's home.
  explicit AddinHarness(std::string version = "14.0.0.4760", std::string hostStore = {});
  ~AddinHarness();

  // The settings written into the store before the add-in reads them at its connection.
  void StoreSettings(const std::function<void(AddinSettings&)>& change);
  // A menu bar with a Tools menu of that many controls (as the host has one).
  void MakeMenuBar(int toolsControls);
  // The add-in, made with the harness's services (once).
  COutlookAddin& addin();
  platform::host::HResult Connect(platform::host::Application* application);
  platform::host::HResult Connect() { return Connect(&application); }
  platform::host::HResult Disconnect();
  // Boxes shown so far, by object name.
  std::vector<std::string> Boxes() const;
  AddinServices Services();

  korvel::testing::UserEnvironment user;
  CClientIni ini{ClientIniPaths::InFolder(user.home() + "/ini")};
  CAddinConfig config{ini};
  CGIT git;
  korvel::test::RecordingMessageBoxes messages;
  korvel::testing::RecordingAddinLauncher launcher;
  korvel::testing::RecordingDesktop desktop;
  korvel::testing::FakeTrayIcon* tray = nullptr;  // the one the add-in made, once it made it
  std::string storePath = user.home() + "/store.db";
  host::HostApplication application;
  std::chrono::milliseconds stopBound{30000};

 private:
  platform::host::Ref<COutlookAddin> addin_;
};

// Waits (bounded) until the condition holds, processing events meanwhile.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace korvel::addin::module::testing
