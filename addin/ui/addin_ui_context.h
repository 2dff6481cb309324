// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every window of the add-in takes: the settings, the message boxes and balloons, the
// launcher of the modal dialogs, the desktop, the user-interface port for the login sequence,
// the folder tree of the folder page, the interface table, and how the windows connect.
//
// Thread rule: UI thread only. Every member outlives the windows.
#include <chrono>

#include "addin/addin_config.h"
#include "addin/interface_table.h"
#include "addin/server_connection.h"
#include "addin/ui/addin_desktop.h"
#include "addin/ui/addin_launcher.h"
#include "addin/ui/folder_shares.h"
#include "addin/ui_port.h"
#include "common/ui/message_boxes.h"

namespace korvel::addin::ui {

struct AddinUiContext {
  CAddinConfig& config;
  common::ui::MessageBoxes& messages;
  AddinLauncher& launcher;
  AddinDesktop& desktop;
  // What ConnectAndLogin asks through when a window logs in (the add-in's QtUiPort).
  AddinUiPort& port;
  FolderShares& shares;
  CGIT& git;
  // The options of every connection a window opens (time-outs; TLS is set per connection).
  ServerConnectionOptions connectionOptions = DialogConnectionOptions();
  // How long a window waits for the server to accept a connection.
  std::chrono::milliseconds connectTimeout{1000};

  // Replies within 10 s: a window waits for the server while the user looks at it.
  static ServerConnectionOptions DialogConnectionOptions() {
    ServerConnectionOptions options;
    options.replyTimeout = std::chrono::seconds(10);
    return options;
  }
};

// A box under the add-in's caption (kAddinCaption) over the parent; the answer.
common::ui::MessageAnswer ShowMessage(const AddinUiContext& context, QWidget* parent, const QString& objectName,
                                      const QString& text, common::ui::MessageIcon icon,
                                      common::ui::MessageButtons buttons = common::ui::MessageButtons::Ok,
                                      common::ui::MessageAnswer defaultAnswer = common::ui::MessageAnswer::Ok);

// The balloon on a field, which gets the focus first.
void ShowBalloon(const AddinUiContext& context, QWidget* field, const QString& title, const QString& text,
                 common::ui::MessageIcon icon = common::ui::MessageIcon::Error);

}  // namespace korvel::addin::ui
