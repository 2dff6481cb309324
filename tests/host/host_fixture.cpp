// SPDX-License-Identifier: Apache-2.0
#include "tests/host/host_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/folder_tree.h"
#include "host/item_list_model.h"
#include "platform/system/child_process.h"
#include "tests/support/ui/wait_for_events.h"

namespace korvel::host::testing {

namespace store = platform::store;

// Support for the host tests: environment variables set for a scope, dialogs that record each
// question and give preset answers, an add-in that counts its connections, and the host run either
// inside the test or as a separate process. HostHarness owns the shell in the test's process;
// Start has to come before Folder, Select and ListedSubjects, which reach through that shell.
// HostProgram starts the real program on the harness's store and watches it from outside, by its
// runtime folder, exit status and log.
ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer that getenv gave.
  if (const char* old = std::getenv(name)) previous_ = old;
  ::setenv(name, value.c_str(), 1);
}

// A variable that was absent is removed again, not left empty. Nested scopes for one name have to
// end in reverse order to restore the first value.
ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

// As in the other dialogs here, the call is noted in asked and the answer is whatever the test
// stored beforehand, so nothing waits for a person.
QStringList RecordingHostDialogs::ChooseImportFiles(QWidget*) {
  asked.push_back("ChooseImportFiles");
  return importFiles;
}

QString RecordingHostDialogs::ChooseExportPath(QWidget*, const QString& suggested) {
  asked.push_back("ChooseExportPath");
  suggestedName = suggested;
  return exportPath;
}

std::optional<NewFolderChoice> RecordingHostDialogs::AskNewFolder(QWidget*) {
  asked.push_back("AskNewFolder");
  return newFolder;
}

std::optional<QString> RecordingHostDialogs::AskFolderName(QWidget*, const QString& current) {
  asked.push_back("AskFolderName");
  currentName = current;
  return folderName;
}

void RecordingHostDialogs::ShowAddins(QWidget*, const std::vector<AddinStatus>& statuses) {
  asked.push_back("ShowAddins");
  addins = statuses;
}

bool RecordingHostDialogs::OpenFile(const QString& path) {
  asked.push_back("OpenFile");
  opened.push_back(path);
  return openWorks;
}

// The count rises before the hook runs, so the hook sees the current connection included. The
// result is read after it, so the hook can still change it.
platform::host::HResult RecordingAddin::OnConnection(platform::host::Application*, platform::host::ConnectMode,
                                                     const platform::host::AddInInstance&, std::vector<std::string>&) {
  ++connections;
  if (duringConnection) duringConnection();
  return connectResult;
}

platform::host::HResult RecordingAddin::OnDisconnection(platform::host::DisconnectMode, std::vector<std::string>&) {
  ++disconnections;
  return platform::host::kOk;
}

// AddRef provides the reference that the returned Ref adopts and later releases.
platform::host::Ref<platform::host::AddInExtensibility> RecordingAddin::NewReference() {
  AddRef();
  return platform::host::Ref<platform::host::AddInExtensibility>::Adopt(this);
}

HostHarness::HostHarness() = default;

// Closes the shell while the messages and dialogs it was given still exist.
HostHarness::~HostHarness() { Stop(); }

// Throws when the store does not open. Call Stop before starting again, or the new shell is built
// while the old one still exists and the old one goes without Close.
HostShell& HostHarness::Start(const std::string& version) {
  HostOptions options;
  options.storePath = storePath;
  options.hostVersion = version;
  shell_ = std::make_unique<HostShell>(options, messages, dialogs);
  std::string error;
  if (!shell_->Open(error)) throw std::runtime_error(error);
  shell_->Show();
  return *shell_;
}

// May be called repeatedly or without a Start, as an empty shell_ is passed over.
void HostHarness::Stop() {
  if (shell_) shell_->Close();
  shell_.reset();
}

// Walks down from the root one name at a time, skipping the leading slash: "/Inbox/Work" looks up
// "Inbox" from position 1 and "Work" from position 7. "/" gives the root, and a missing name gives
// nullopt.
std::optional<store::Folder> HostHarness::Folder(const std::string& path) {
  store::Folder folder = shell_->store().RootFolder();
  std::size_t at = 1;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    auto child = folder.Folders().Find(name);
    if (!child) return std::nullopt;
    folder = *child;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return folder;
}

bool HostHarness::Select(const std::string& path) {
  // Brings the tree up to date first, so that folders made directly in the store can be selected.
  window().Refresh();
  auto folder = Folder(path);
  return folder && window().folderTree()->Select(folder->EntryID());
}

std::vector<std::string> HostHarness::ListedSubjects() {
  std::vector<std::string> subjects;
  ItemListModel* model = window().itemModel();
  for (int row = 0; row < model->rowCount(); ++row) {
    subjects.push_back(model->data(model->index(row, ItemListModel::kSubject), Qt::DisplayRole).toString().toStdString());
  }
  return subjects;
}

std::vector<std::string> HostHarness::Boxes() const {
  std::vector<std::string> names;
  for (const auto& shown : messages.shown()) {
    if (shown.kind == korvel::test::ShownMessage::Kind::Box) names.push_back(shown.objectName.toStdString());
  }
  return names;
}

HostProgram::HostProgram(HostHarness& harness, const std::string& program)
    : harness_(harness), log_(harness.user.home() + "/host.log") {
  // If the log cannot be opened, no process is started.
  const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  pid_ = platform::sys::SpawnProcess({program, "--store", harness.storePath}, {"QT_QPA_PLATFORM=offscreen"}, -1, out);
  ::close(out);
}

HostProgram::~HostProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie.
  platform::sys::WaitForExit(pid_, std::chrono::seconds(30));
}

// Counts the entries whose names begin with "Korvel-"; a folder that cannot be opened counts as
// none.
int HostProgram::AddinFolders() const {
  int count = 0;
  if (DIR* dir = ::opendir(harness_.user.runtimeFolder().c_str())) {
    while (const dirent* entry = ::readdir(dir)) count += std::string_view(entry->d_name).starts_with("Korvel-");
    ::closedir(dir);
  }
  return count;
}

bool HostProgram::WaitForAddin() {
  // A program that never started is reported at once, without waiting.
  return started() && WaitFor([&] { return AddinFolders() > 0; });
}

std::optional<int> HostProgram::Signal(int number) {
  if (pid_ <= 0 || ::kill(pid_, number) != 0) return std::nullopt;
  const auto status = platform::sys::WaitForExit(pid_, std::chrono::seconds(60));
  // Forgets the ended process, so the destructor cannot kill another one that was given the same
  // number. After a timeout the number is kept and the destructor ends it.
  if (status) pid_ = -1;
  return status;
}

std::string HostProgram::Log() const { return korvel::testing::ReadWholeFile(log_); }

// A path that cannot be resolved, such as that of a missing file, comes back unchanged.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : path;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // Events keep running during the wait, so a condition that depends on them can come true.
  return korvel::testing::WaitWhileEventsRun(condition, timeout);
}

}  // namespace korvel::host::testing
