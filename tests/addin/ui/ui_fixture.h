// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the add-in window tests share: a user with a personal store, the settings, and recording
// doubles for every service a window uses.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/ui/addin_ui_context.h"
#include "platform/store/store.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/addin/ui/fake_folder_shares.h"
#include "tests/support/addin/ui/recording_addin_launcher.h"
#include "tests/support/addin/ui/recording_desktop.h"
#include "tests/support/addin/user_environment.h"
#include "tests/support/ui/recording_message_boxes.h"

// QString in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace korvel::addin::ui::testing {

// Connections of the tests: 127.0.0.1 as it stands, replies within 10 s.
ServerConnectionOptions TestConnectionOptions();

// One user of the add-in and the windows' services, all recorded.
struct WindowsHarness {
  WindowsHarness();

  korvel::testing::UserEnvironment user;
  CClientIni ini{ClientIniPaths::InFolder(user.home() + "/ini")};
  CAddinConfig config{ini};
  platform::store::Session session;
  CGIT git;
  korvel::test::RecordingMessageBoxes messages;
  korvel::testing::RecordingAddinLauncher launcher;
  korvel::testing::RecordingDesktop desktop;
  korvel::testing::RecordingUiPort port;
  korvel::testing::FakeFolderShares shares;
  AddinUiContext context{config, messages, launcher, desktop, port, shares, git, TestConnectionOptions()};

  // The configured flag as the store holds it (-1 when absent).
  int StoredConfigured();
  // The balloons shown so far, as "object name: title: text".
  std::vector<std::string> Balloons() const;
  // The boxes shown so far, by object name.
  std::vector<std::string> Boxes() const;
};

// Waits (bounded) until the condition holds, processing events meanwhile.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A click with the mouse on a check box or radio button, on its indicator (a box stretched by
// its layout takes clicks only on its indicator and text).
void ClickBox(QWidget* box);

// The object names of the controls that Tab reaches inside root, in the order it reaches them
// (visible, enabled, taking focus by Tab; the inner editor of a spin box or combo box counts as
// its box).
std::vector<QString> TabOrder(QWidget* root);

// Every control of the window that is shown squeezed below the size its text needs, by object
// name (or class name): empty when the window lays out well at the application's font.
std::vector<QString> Squeezed(QWidget* window);

// A child of the widget by object name, or null.
template <typename T>
T* Find(const QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromUtf8(name));
}

}  // namespace korvel::addin::ui::testing
