// SPDX-License-Identifier: Apache-2.0
#pragma once
// CAddinConfig: the add-in's settings object. It holds one AddinSettings behind a mutex and
// keeps it in two places: as properties on the root folder of the user's default store (the
// connection, the user, the server's identifier, the options the server hands out, the user's
// options) and in KorvelClient.ini (logging, the secure-connection switch, the servers used
// before; client_ini.h).
//
// Threads: every call may come from the UI thread (settings sheet, wizard) or the worker; the
// mutex guards each call, and no call holds it while it calls out (store, files, UI port). A
// run takes a copy with Snapshot() at its start and reads that; what the run learns (the
// server's version, time and options) it sets here. Saves from two threads take turns (a lock
// of their own, held only by SaveToStore, which calls neither the port nor this object's
// callers), so a save that copied the settings earlier never writes after a later one.
//
// Changes are tracked by one dirty flag: a setter that changes a value sets it; a save with
// the flag clear writes nothing (not even the INI values). A save clears the flag unless
// something changed while it was writing.
//
// Store failures raise platform::store::StoreError to the caller (Save returns codes).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addin/addin_settings.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "platform/store/store.h"

namespace korvel::addin {

// The store-root property tags of the settings.
namespace settings_tag {
inline constexpr std::uint32_t kConfigured = 0x7809000B;
inline constexpr std::uint32_t kPort = 0x78040003;
inline constexpr std::uint32_t kSslPort = 0x78260003;
inline constexpr std::uint32_t kServerGuid = 0x7805001E;
inline constexpr std::uint32_t kServerAddress = 0x7803001E;
inline constexpr std::uint32_t kUserName = 0x7807001E;
inline constexpr std::uint32_t kPassword = 0x7808001E;
inline constexpr std::uint32_t kMyUserId = 0x78060003;
inline constexpr std::uint32_t kServerVersion = 0x78290003;
inline constexpr std::uint32_t kServerVersionOld = 0x780A0003;  // read when the other is absent
inline constexpr std::uint32_t kClientMaySetInterval = 0x7811000B;
inline constexpr std::uint32_t kServerInterval = 0x78120003;
inline constexpr std::uint32_t kLocalIntervalOn = 0x7818000B;
inline constexpr std::uint32_t kLocalInterval = 0x78190003;
inline constexpr std::uint32_t kEmailAttachments = 0x7814000B;
inline constexpr std::uint32_t kOtherAttachments = 0x7813000B;
inline constexpr std::uint32_t kCalendarWeeks = 0x78150003;
inline constexpr std::uint32_t kShowProgress = 0x7816000B;
inline constexpr std::uint32_t kAutoHide = 0x7817000B;
inline constexpr std::uint32_t kMarkUnread = 0x7830000B;
inline constexpr std::uint32_t kDismissReminders = 0x7831000B;
inline constexpr std::uint32_t kOnFailureChoice = 0x78200003;
inline constexpr std::uint32_t kPublicRootEntryId = 0x7823001E;
inline constexpr std::uint32_t kOwnerContainerEntryId = 0x78250003;  // a text, whatever the tag says
inline constexpr std::uint32_t kConflictPrompt = 0x7824000B;
}  // namespace settings_tag

class CAddinConfig {
 public:
  // The add-in's one settings object, over CClientIni::Instance().
  static CAddinConfig& Instance();

  // The defaults, this process's temporary folder, and the [LogInfo] values of the INI.
  // Dirty is set.
  explicit CAddinConfig(CClientIni& ini);
  // Removes the temporary folder when it is still there.
  ~CAddinConfig();
  CAddinConfig(const CAddinConfig&) = delete;
  CAddinConfig& operator=(const CAddinConfig&) = delete;

  CClientIni& ini() const { return ini_; }

  // A copy of every setting (the temporary folder made anew if it was removed).
  AddinSettings Snapshot() const;
  // One field, or a value computed from the settings, under the mutex.
  template <typename T>
  T Get(T AddinSettings::*field) const {
    std::lock_guard lock(mutex_);
    return settings_.*field;
  }
  template <typename F>
  auto Read(F&& read) const {
    std::lock_guard lock(mutex_);
    return read(std::as_const(settings_));
  }
  // Sets one field; dirty when the value changed. The password has SetPassword.
  template <typename T, typename V>
  void Set(T AddinSettings::*field, V&& value) {
    std::lock_guard lock(mutex_);
    if (settings_.*field == value) return;
    settings_.*field = std::forward<V>(value);
    MarkChanged();
  }
  // Changes several fields at once (dirty whatever they were). The function runs under the
  // mutex: it must not call this object.
  void Change(const std::function<void(AddinSettings&)>& change);
  // A password the user typed: stored sealed at the next save.
  void SetPassword(std::string password);
  bool dirty() const;
  void SetDirty();

  // Start-up: the excluded names (Deleted Items and Outbox of the store), the public root
  // names, the settings from the root folder, the preselected folders (Contacts, Calendar,
  // Notes, Tasks) and the entry ids of the store's default folders.
  void LoadSettings(const platform::store::Store& store, platform::store::Folder& root);
  // Reads the settings from the root folder's properties. An absent property keeps the
  // current value; an empty one gives the table's value; a port of 0 becomes the default and
  // is put back (saved with the folder's next save). A value of a type that does not fit its
  // field is logged and keeps the current value. Dirty is cleared, unless a password was
  // found in plain text (so that the next save seals it).
  void LoadFromStore(platform::store::Folder& root);
  // Writes every setting when dirty: the properties, [Connection] and [LogInfo] of the INI,
  // then the folder's Save and a flush of the log files; dirty is cleared. A password that
  // could not be opened is left as stored until the user enters a new one. A failure raises
  // StoreError and leaves dirty set.
  void SaveToStore(platform::store::Folder& root);
  // SaveToStore on the calling thread's root folder of the interface table: 0 saved (or
  // nothing to save), 1 no root folder to be had, 2 the save failed (logged).
  int Save(CGIT& git = CGIT::Instance());
  // configured = 0, clearAllShares (every folder's share marks), Save.
  int ResetConfigured(const std::function<void()>& clearAllShares, CGIT& git = CGIT::Instance());

  // Adds a server address (trimmed) to the servers list unless it is there in any letter
  // case; an empty name is ignored.
  void AddServer(std::string_view name);

  // This process's temporary folder with a trailing '/': made under $XDG_RUNTIME_DIR (else
  // $TMPDIR, else /tmp) with mkdtemp, mode 0700, at construction, and made anew when it was
  // removed. Empty when it cannot be made (logged "Create temp path failed").
  std::string TempFolder() const;
  // Removes the temporary folder with everything in it (at disconnection).
  void DeleteTemplateFolder();

 private:
  void MarkChanged() {
    dirty_ = true;
    ++generation_;
  }
  void EnsureTempFolderLocked() const;

  CClientIni& ini_;
  mutable std::mutex mutex_;
  std::mutex saveMutex_;  // one SaveToStore at a time; taken before mutex_, never after it
  mutable AddinSettings settings_;  // mutable for the temporary folder made on demand
  bool dirty_ = true;
  std::uint64_t generation_ = 0;
};

}  // namespace korvel::addin
