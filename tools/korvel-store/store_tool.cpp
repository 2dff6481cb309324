// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-store/store_tool.h"

#include <sys/stat.h>

#include <chrono>

#include "addin/addin_log.h"

namespace korvel::tools {

namespace store = platform::store;

// Empty parts are dropped, so "/" gives an empty list and "//a/" gives {"a"}. Callers treat the
// empty list as the root folder.
std::vector<std::string> SplitFolderPath(const std::string& path) {
  if (path.empty() || path.front() != '/') throw ToolError("A folder is named by its path from the root: \"/" + path + "\"?");
  std::vector<std::string> parts;
  std::size_t at = 1;
  // For "/a/b", at goes 1, 3, 5: the last part has no slash after it, so its end is taken as
  // size() = 4, and at = 5 ends the loop.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

StoreTool::StoreTool(const std::string& path, bool create) : path_(path.empty() ? store::Session::DefaultStorePath() : path) {
  FLAGS_minloglevel = google::GLOG_ERROR;  // until the add-in's log is set up below
  struct stat info {};
  // Any stat failure counts as a missing file here, not just a nonexistent path. With create set,
  // control goes on to Logon with the same path.
  if (::stat(path_.c_str(), &info) != 0) {
    if (!create)
      throw ToolError("There is no personal store at " + path_ + " (korvel-store configure makes one).");
  } else if (!S_ISREG(info.st_mode)) {
    throw ToolError(path_ + " is not a personal store file.");
  }
  try {
    session_.Logon(path_);
    store_.emplace(session_.Stores().DefaultStore());
  } catch (const store::StoreError& e) {
    throw ToolError(std::string("The personal store cannot be opened: ") + e.what());
  }
  ini_ = std::make_unique<addin::CClientIni>(addin::ClientIniPaths::Default());
  // Standard error carries what the person should read: progress and errors. The add-in's log
  // goes to its folder when [LogInfo] Logging is on.
  if (addin::SetUpAddinLogging(*ini_).empty()) FLAGS_logtostderr = true;
  FLAGS_stderrthreshold = google::GLOG_ERROR;
  // Without a log folder, messages share the terminal with the tool's own text, so those below
  // ERROR are dropped. With one, the level left by the setup call stands.
  if (FLAGS_logtostderr) FLAGS_minloglevel = google::GLOG_ERROR;
  // Needs ini_ to be filled already; the member order also destroys config_ before ini_.
  config_ = std::make_unique<addin::CAddinConfig>(*ini_);
  git_.InitGIT();
  git_.RegisterStore(*store_);
  try {
    store::Folder root = store_->RootFolder();
    git_.RegisterRootFolder(root);
    config_->LoadSettings(*store_, root);
  } catch (const store::StoreError& e) {
    throw ToolError(std::string("The settings in the personal store cannot be read: ") + e.what());
  }
}

// The destructor body runs before members are destroyed, so store_ and session_ still exist while
// the table is revoked.
StoreTool::~StoreTool() { git_.Revoke(); }

// Only a missing folder gives nullopt; a path without a leading '/' still throws ToolError from
// SplitFolderPath.
std::optional<store::Folder> StoreTool::FindFolder(const std::string& path) const {
  store::Folder folder = store_->RootFolder();
  for (const std::string& part : SplitFolderPath(path)) {
    auto child = folder.Folders().Find(part);
    if (!child) return std::nullopt;
    folder = *child;
  }
  return folder;
}

store::Folder StoreTool::Folder(const std::string& path) const {
  store::Folder folder = store_->RootFolder();
  std::string walked;
  for (const std::string& part : SplitFolderPath(path)) {
    // Extended before the lookup so the error includes the missing part: if b is missing in
    // "/a/b/c", it names "/a/b".
    walked += "/" + part;
    auto child = folder.Folders().Find(part);
    if (!child) throw ToolError("There is no folder " + walked + ".");
    folder = *child;
  }
  return folder;
}

std::string StoreTool::PathOf(const store::Folder& folder) const {
  std::vector<std::string> names;
  std::optional<store::Folder> at = folder;
  // Stops at the folder without a parent, leaving the root's own name out of the path. Names are
  // gathered from the leaf up, hence the reverse walk below.
  while (at && at->Parent()) {
    names.push_back(at->Name());
    at = at->Parent();
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
  return path.empty() ? "/" : path;
}

store::Item StoreTool::Item(const std::string& entryId) const {
  try {
    return store_->GetMessageFromID(entryId);
  } catch (const store::StoreError&) {
    throw ToolError("There is no item " + entryId + ".");
  }
}

addin::ServerConnectionOptions StoreTool::ConnectionOptions(bool exactAddress) const {
  addin::ServerConnectionOptions options;
  options.replaceLoopbackAddress = !exactAddress;
  return options;
}

}  // namespace korvel::tools
