// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the KorvelHost tests share: a user in a fresh home whose add-in folders (the user's and
// the machine's) are temporary too, a recording HostDialogs, message boxes, and one HostShell
// on the user's store, offscreen.
#include <QApplication>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_dialogs.h"
#include "host/host_shell.h"
#include "tests/support/addin/user_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::host::testing {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

class RecordingHostDialogs final : public HostDialogs {
 public:
  QStringList ChooseImportFiles(QWidget*) override;
  QString ChooseExportPath(QWidget*, const QString& suggestedName) override;
  std::optional<NewFolderChoice> AskNewFolder(QWidget*) override;
  std::optional<QString> AskFolderName(QWidget*, const QString& current) override;
  void ShowAddins(QWidget*, const std::vector<AddinStatus>& statuses) override;
  bool OpenFile(const QString& path) override;

  // Answers.
  QStringList importFiles;
  QString exportPath;
  std::optional<NewFolderChoice> newFolder;
  std::optional<QString> folderName;
  bool openWorks = true;
  // What was asked.
  std::vector<std::string> asked;
  QString suggestedName;
  QString currentName;
  std::vector<QString> opened;
  std::vector<AddinStatus> addins;
};

// An add-in object of the test itself: it counts its references and its connections and
// disconnections; its start-up runs duringConnection (when set) and answers connectResult.
class RecordingAddin final : public platform::host::AddInExtensibility {
 public:
  std::uint32_t AddRef() override { return ++references; }
  std::uint32_t Release() override { return --references; }
  platform::host::HResult QueryInterface(std::string_view, void**) override { return platform::host::kErrNoInterface; }
  platform::host::HResult OnConnection(platform::host::Application*, platform::host::ConnectMode,
                                       const platform::host::AddInInstance&, std::vector<std::string>&) override;
  platform::host::HResult OnDisconnection(platform::host::DisconnectMode, std::vector<std::string>&) override;
  platform::host::HResult OnAddInsUpdate(std::vector<std::string>&) override { return platform::host::kOk; }
  platform::host::HResult OnStartupComplete(std::vector<std::string>&) override { return platform::host::kOk; }
  platform::host::HResult OnBeginShutdown(std::vector<std::string>&) override { return platform::host::kOk; }
  // A reference for the host, as a class factory hands one out.
  platform::host::Ref<platform::host::AddInExtensibility> NewReference();

  platform::host::HResult connectResult = platform::host::kOk;
  std::function<void()> duringConnection;
  std::uint32_t references = 1;
  int connections = 0;
  int disconnections = 0;
};

struct HostHarness {
  HostHarness();
  ~HostHarness();

  // The shell on the user's store with the version, shown (add-ins of the manifests loaded).
  HostShell& Start(const std::string& version = kDefaultHostVersion);
  void Stop();
  HostShell& shell() { return *shell_; }
  HostWindow& window() { return shell_->window(); }

  // A folder of the host's store by its path from the root ("/Calendar").
  std::optional<platform::store::Folder> Folder(const std::string& path);
  // Selects it in the tree (false when it is not there).
  bool Select(const std::string& path);
  // The subjects the item list shows, in its order.
  std::vector<std::string> ListedSubjects();
  std::vector<std::string> Boxes() const;

  korvel::testing::UserEnvironment user;
  korvel::testing::TempFolder machine;
  ScopedEnvironment dataHome{"XDG_DATA_HOME", user.home() + "/data"};
  ScopedEnvironment machineAddins{"KORVEL_HOST_MACHINE_ADDINS", machine.path() + "/addins"};
  korvel::test::RecordingMessageBoxes messages;
  RecordingHostDialogs dialogs;
  std::string storePath = user.home() + "/store.db";

 private:
  std::unique_ptr<HostShell> shell_;
};

// The program KorvelHost on the harness's store, in the harness's environment (offscreen), its
// output in the user's home; killed when it still runs at the end.
class HostProgram {
 public:
  HostProgram(HostHarness& harness, const std::string& program);
  ~HostProgram();
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits (bounded) until a Korvel add-in in it made its temporary folder: it is being made.
  bool WaitForAddin();
  // The add-in's temporary folders in the user's runtime folder.
  int AddinFolders() const;
  // Sends the signal and waits (bounded) for the end: its exit status, or nothing.
  std::optional<int> Signal(int number);
  std::string Log() const;

 private:
  HostHarness& harness_;
  std::string log_;
  pid_t pid_ = -1;
};

// The path with every link resolved (as the module's registration records it); the path as it
// is when it cannot be resolved.
std::string RealPath(const std::string& path);

// Waits (bounded) until the condition holds, processing events meanwhile.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace korvel::host::testing
