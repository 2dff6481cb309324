// SPDX-License-Identifier: Apache-2.0
#include "addin/addin_config.h"

#include <glog/logging.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "addin/settings_properties.h"
#include "addin/user_password.h"
#include "platform/base/name_compare.h"
#include "common/sql_text.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// The default folders whose entry ids the folder tree treats as the store's own.
constexpr int kDefaultFolderNumbers[] = {3, 4, 5, 6, 9, 10, 11, 12, 13, 16, 18, 19, 20, 21, 22, 23, 25, 28, 29, 9029, 30};
// Checked by default in the wizard: Contacts, Calendar, Notes, Tasks.
constexpr int kPreselectedFolders[] = {store::kFolderContacts, store::kFolderCalendar, store::kFolderNotes,
                                       store::kFolderTasks};

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A null or empty path counts as no folder, so MakeTempFolder can pass the result of getenv
// straight in. stat follows symbolic links, so a link to a folder passes too.
bool IsFolder(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A new private folder (mode 0700) under the user's runtime folder, else $TMPDIR, else /tmp.
std::string MakeTempFolder() {
  const char* base = "/tmp";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsFolder(runtime)) base = runtime;
  else if (const char* tmp = std::getenv("TMPDIR"); IsFolder(tmp)) base = tmp;
  // The name must end in the six X's, because mkdtemp overwrites them in place with the unique
  // part. The slash is therefore added only after the call.
  std::string path = std::string(base) + "/Korvel-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    LOG(ERROR) << "Create temp path failed: " << path << ": " << std::strerror(errno);
    return {};
  }
  path += '/';
  LOG(INFO) << "Temp path: " << path;
  return path;
}

}  // namespace

// CClientIni::Instance() finishes its construction before this object does, so at process exit the
// INI object is destroyed after it and the reference in ini_ stays valid.
CAddinConfig& CAddinConfig::Instance() {
  static CAddinConfig config(CClientIni::Instance());
  return config;
}

// The members start dirty, so a save made before any load writes the defaults. LoadFromStore later
// replaces these values and sets the flag afresh.
CAddinConfig::CAddinConfig(CClientIni& ini) : ini_(ini) {
  settings_.tempFolder = MakeTempFolder();
  settings_.logging = ini_.GetLogging();
  settings_.logDetail = ini_.GetLogDetail();
  settings_.logPath = ini_.GetLogPath();
}

CAddinConfig::~CAddinConfig() {
  // Quietly: the add-in's own settings object goes at process exit, when the log may be gone.
  if (settings_.tempFolder.empty()) return;
  // The error_code form reports a failure without throwing, which a destructor must not do.
  std::error_code error;
  std::filesystem::remove_all(settings_.tempFolder, error);
}

AddinSettings CAddinConfig::Snapshot() const {
  std::lock_guard lock(mutex_);
  EnsureTempFolderLocked();
  return settings_;
}

// The generation moves on even when the function alters nothing, so a save running at that moment
// leaves the flag set and the next one writes again.
void CAddinConfig::Change(const std::function<void(AddinSettings&)>& change) {
  std::lock_guard lock(mutex_);
  change(settings_);
  MarkChanged();
}

void CAddinConfig::SetPassword(std::string password) {
  std::lock_guard lock(mutex_);
  settings_.password = std::move(password);
  // Clearing this lets SaveToStore write the password again. There is no test for an equal value
  // as in Set, so typing the same password again still leads to a save.
  settings_.passwordUnreadable = false;
  MarkChanged();
}

bool CAddinConfig::dirty() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

void CAddinConfig::SetDirty() {
  std::lock_guard lock(mutex_);
  MarkChanged();
}

void CAddinConfig::LoadSettings(const store::Store& store, store::Folder& root) {
  // The store is asked for names and ids before the mutex is taken, and the lists are put in place
  // together at the end. If one of these calls throws, the old lists stay, though LoadFromStore
  // may already have replaced the other settings.
  std::vector<std::string> excluded;
  for (int number : {store::kFolderDeletedItems, store::kFolderOutbox})
    excluded.push_back(store.GetDefaultFolder(number).Name());
  LoadFromStore(root);
  std::vector<std::string> preselected;
  for (int number : kPreselectedFolders) preselected.push_back(store.GetDefaultFolder(number).EntryID());
  std::unordered_set<std::string> defaults;
  for (int number : kDefaultFolderNumbers) {
    try {
      // Upper case here matches the upper-casing in AddinSettings::IsDefaultFolder; an id stored
      // as "00a1" would never be found when looked up as "00A1".
      defaults.insert(UpperAscii(store.GetDefaultFolder(number).EntryID()));
    } catch (const store::StoreError& error) {
      // A store need not have each of these folders, so a missing one is left out of the set. Any
      // other store error ends the load.
      if (error.code() != store::kErrNotFound) throw;
    }
  }
  std::lock_guard lock(mutex_);
  settings_.excludedNames = std::move(excluded);
  settings_.publicRootNames = {"Korvel Public Folder"};
  settings_.preselectedIds = std::move(preselected);
  settings_.defaultFolderIds = std::move(defaults);
}

void CAddinConfig::LoadFromStore(store::Folder& root) {
  AddinSettings loaded;
  {
    std::lock_guard lock(mutex_);
    // The reading starts from the current values because an absent property leaves its field as it
    // was. Working on a copy keeps the mutex free during the store calls, and an exception leaves
    // settings_ untouched.
    loaded = settings_;
  }
  const PropertyReadResult read = ReadSettingsProperties(root, loaded);
  loaded.servers = ini_.GetServers();
  loaded.defaultPort = ini_.GetDefaultPort();
  loaded.logging = ini_.GetLogging();
  loaded.logDetail = ini_.GetLogDetail();
  loaded.logPath = ini_.GetLogPath();
  std::lock_guard lock(mutex_);
  // Another thread may have removed or remade the temporary folder during the reading, so the
  // current path is kept instead of the one copied earlier.
  loaded.tempFolder = settings_.tempFolder;
  settings_ = std::move(loaded);
  // A save that copied the settings before this load now sees a different generation and does not
  // clear the flag set below.
  ++generation_;
  // A password found in plain text is sealed at the next save.
  dirty_ = read.passwordWasPlain;
  if (read.passwordWasPlain) LOG(WARNING) << "The stored password is in plain text; it is sealed at the next save";
}

void CAddinConfig::SaveToStore(store::Folder& root) {
  // The copy and its write in one turn: the store ends with the newest copy written.
  std::lock_guard turn(saveMutex_);
  AddinSettings settings;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return;
    settings = settings_;
    generation = generation_;
  }
  // Everything that can fail before a property is put: nothing is left half put.
  std::string sealed;
  // An unreadable password is empty or stale here, so writing it would destroy the sealed one
  // still in the store.
  const bool writePassword = !settings.passwordUnreadable;
  std::string error;
  if (writePassword && !SealPassword(settings.password, sealed, &error))
    store::ThrowStoreError(store::kErrFail, "The password cannot be protected: " + error);
  PutSettingsProperties(root, settings, sealed, writePassword);
  // The INI setters log a failed write and do not raise, so a read-only INI does not stop the
  // folder's Save below.
  ini_.SetServers(settings.servers);
  ini_.SetDefaultPort(settings.defaultPort);
  LOG(INFO) << "KorvelEntryID: " << settings.publicRootEntryId;
  ini_.WriteLogSettings(settings.logPath, settings.logging, settings.logDetail);
  root.Save();
  google::FlushLogFiles(google::GLOG_INFO);
  std::lock_guard lock(mutex_);
  // Suppose the copy was taken at generation 7 and a setter ran during the writing: generation_ is
  // now 8, the flag stays set, and the next save writes the newer value. Only an unchanged
  // generation proves that the store holds the current settings.
  if (generation_ == generation) dirty_ = false;
}

int CAddinConfig::Save(CGIT& git) {
  std::optional<store::Folder> root;
  // A failed call and a successful one that gives no folder both return 1, so the dereference
  // below always has a folder.
  if (git.GetRootFolder(root) != kOk || !root) return 1;
  try {
    SaveToStore(*root);
  } catch (const store::StoreError& error) {
    LOG(ERROR) << "Saving the settings failed: " << error.what();
    return 2;
  }
  return 0;
}

int CAddinConfig::ResetConfigured(const std::function<void()>& clearAllShares, CGIT& git) {
  Set(&AddinSettings::configured, 0);
  // Set leaves the flag alone when configured is already 0. Marking it here makes Save write in
  // that case too.
  SetDirty();
  if (clearAllShares) clearAllShares();
  return Save(git);
}

void CAddinConfig::AddServer(std::string_view name) {
  const std::string trimmed = common::TrimWhiteSpace(name);
  if (trimmed.empty()) return;
  std::lock_guard lock(mutex_);
  // Both sides are trimmed before the comparison. With "alpha, beta" in the list, adding " BETA "
  // changes nothing, while adding "gamma" gives "alpha, beta,gamma".
  for (const std::string& known : settings_.GetServerList())
    if (platform::base::NamesEqual(common::TrimWhiteSpace(known), trimmed)) return;
  settings_.servers = settings_.servers.empty() ? trimmed : settings_.servers + "," + trimmed;
  MarkChanged();
}

// The caller must hold mutex_, which is not recursive. If no folder can be made the path stays
// empty, and the next call tries again.
void CAddinConfig::EnsureTempFolderLocked() const {
  if (!settings_.tempFolder.empty() && IsFolder(settings_.tempFolder.c_str())) return;
  settings_.tempFolder = MakeTempFolder();
}

std::string CAddinConfig::TempFolder() const {
  std::lock_guard lock(mutex_);
  EnsureTempFolderLocked();
  return settings_.tempFolder;
}

void CAddinConfig::DeleteTemplateFolder() {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    // Taking the path out first lets the slow removal run without the mutex. A TempFolder() call
    // in the meantime finds an empty path and makes a new folder instead of returning the one
    // being deleted.
    folder.swap(settings_.tempFolder);
  }
  if (folder.empty()) return;
  if (folder.back() == '/') folder.pop_back();
  LOG(INFO) << "Delete template folder " << folder;
  // remove_all removes symbolic links inside, never what they point at.
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) LOG(ERROR) << "Delete template folder " << folder << " failed: " << error.message();
}

}  // namespace korvel::addin
