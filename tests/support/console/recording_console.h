// SPDX-License-Identifier: Apache-2.0
#pragma once
// Doubles of the console's shell, launcher and server control for widget tests: each records
// what was asked of it, in order; the launcher answers from a script (default Cancel) and can
// run a step in place of a dialog (for instance, what a dialog would have saved).
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/dialogs/console_shell.h"
#include "console/dialogs/desktop_opener.h"
#include "console/dialogs/dialog_launcher.h"
#include "console/dialogs/server_control.h"

namespace korvel::test {

class RecordingConsoleShell final : public console::ConsoleShell {
 public:
  void UpdateTree(int code) override {
    updates.push_back(code);
    if (onUpdate) onUpdate(code);
  }
  void SwitchView(int pageCode) override { views.push_back(pageCode); }
  void UpdateStatusPanes(const QString& text1, const QString& text2, int port) override {
    statusPanes.push_back({text1, text2, port});
  }
  void Refresh() override { ++refreshes; }

  struct StatusPanes {
    QString text1, text2;
    int port = 0;
  };
  std::vector<int> updates;
  std::vector<int> views;
  std::vector<StatusPanes> statusPanes;
  int refreshes = 0;
  // Runs inside each UpdateTree, when the tree would read the database to show the change.
  std::function<void(int)> onUpdate;
};

class RecordingLauncher final : public console::DialogLauncher {
 public:
  struct Call {
    std::string dialog;  // "EditUser", "EditGroup", ...
    int first = 0;       // the arguments, 0 where the dialog takes none
    int second = 0;
    bool operator==(const Call&) const = default;
  };

  console::DialogResult EditUser(int userId, int initialTab) override { return Record("EditUser", userId, initialTab); }
  console::DialogResult EditGroup(int groupId) override { return Record("EditGroup", groupId, 0); }
  console::DialogResult EditFolder(int ownerUserId, int folderId) override {
    return Record("EditFolder", ownerUserId, folderId);
  }
  console::DialogResult ExceptionUsers() override { return Record("ExceptionUsers", 0, 0); }
  console::DialogResult ServerSettings(int startPage) override { return Record("ServerSettings", startPage, 0); }
  console::DialogResult ConfigurationWizard() override { return Record("ConfigurationWizard", 0, 0); }
  console::DialogResult ImportUsers() override { return Record("ImportUsers", 0, 0); }
  console::DialogResult CompactDatabase() override { return Record("CompactDatabase", 0, 0); }
  console::DialogResult About() override { return Record("About", 0, 0); }

  // The results of the next calls, in order; once used up every call answers Cancel.
  void Answer(std::initializer_list<console::DialogResult> results) { script.insert(script.end(), results); }

  std::vector<Call> calls;
  std::deque<console::DialogResult> script;
  // Runs inside each call before it answers, with the call (a dialog's save, for instance).
  std::function<void(const Call&)> onCall;

 private:
  console::DialogResult Record(const char* dialog, int first, int second) {
    calls.push_back({dialog, first, second});
    if (onCall) onCall(calls.back());
    if (script.empty()) return console::DialogResult::Cancel;
    const console::DialogResult result = script.front();
    script.pop_front();
    return result;
  }
};

// A server that is only a flag: start makes it run, stop ends it unless told to refuse.
class FakeServerControl final : public console::ServerControl {
 public:
  bool IsRunning() override {
    ++probes;
    return running;
  }
  bool RequestStart(std::string& error) override {
    requests.push_back("-r");
    if (failStart) {
      error = "cannot start";
      return false;
    }
    running = true;
    return true;
  }
  bool RequestStop(std::string& /*error*/) override {
    requests.push_back("-q");
    if (!refuseStop) running = false;
    return true;
  }

  bool running = false;
  bool refuseStop = false;
  bool failStart = false;
  int probes = 0;
  std::vector<std::string> requests;
};

// Records what would have opened; answers from its flags.
class RecordingDesktopOpener final : public console::DesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return openSucceeds;
  }
  bool StartProgram(const QString& program, const QStringList& arguments, int& code, QString& error) override {
    programs.push_back({program, arguments});
    code = startCode;
    if (!startSucceeds) error = QStringLiteral("cannot start");
    return startSucceeds;
  }

  struct Program {
    QString program;
    QStringList arguments;
  };
  bool openSucceeds = true;
  bool startSucceeds = true;
  int startCode = 0;
  std::vector<QUrl> urls;
  std::vector<Program> programs;
};

}  // namespace korvel::test
