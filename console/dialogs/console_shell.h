// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the dialogs and wizards may ask of the console's main window after they saved. The main
// window implements it; dialog tests use a recording double (tests/support/console).
//
// Thread rule: UI thread only. Each call returns when the window has done the work (the tree
// changed, the new view built); none opens a modal window.
#include <QString>

namespace korvel::console {

class ConsoleShell {
 public:
  virtual ~ConsoleShell() = default;

  // The navigation tree's update for an update code (console_codes.h, namespace update), which
  // reads the ConsoleState members the code names. A code the tree does not know does nothing.
  virtual void UpdateTree(int code) = 0;

  // Replaces the right-hand view with a fresh one for the page code (a list view for 51 to 53,
  // else the HTML view, which renders the page ConsoleState::AdminPage names). Callers set
  // AdminPage first.
  virtual void SwitchView(int pageCode) = 0;

  // port != 0: the status bar's panes get "Computer Name: <text1>", "Server Address: <text2>"
  // and "Port: <port>"; port == 0: text1 goes into the main pane.
  virtual void UpdateStatusPanes(const QString& text1, const QString& text2, int port) = 0;

  // Closes and reopens the database connection from the settings file and rebuilds the tree;
  // a failed reconnect is shown to the person and leaves the console usable.
  virtual void Refresh() = 0;
};

}  // namespace korvel::console
