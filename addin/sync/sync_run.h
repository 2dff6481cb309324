// SPDX-License-Identifier: Apache-2.0
#pragma once
// One synchronisation run and the worker thread that runs it.
//
// A run logs in, fetches the server's settings and folder list, merges the user's own shares
// into the server's folder set, synchronises every server folder the user can see (making
// local folders where needed), moves local folders to follow the server, commits local folder
// renames and moves, removes the local copies of shares that vanished, and stores the list of
// the user's shares. SyncRun::Run is that sequence; SyncWorker runs it on a thread of its own.
//
// Results of a run: 0 success; -2 the user gave up the connection; kRunAborted when the user
// stopped it; any other value is the failing status of a step (1 when the folder tree of the
// store could not be loaded: a run never goes on with an empty or partial tree).
//
// Threads. StartSync, RequestAbort, Busy and the destructor are called on the user-interface
// thread (or any one thread that owns the worker). The run itself, the folder tree, the
// connection and the store handle it uses live on the worker thread for the run's length.
// Everything the run asks a person, and every progress row, goes through the AddinUiPort,
// called from the worker (the port's form hands it to the UI thread). The busy and abort flags
// are atomics: busy is taken with a compare-and-set, so two starts never make two workers.
// The environment's methods are called on the worker thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "addin/addin_config.h"
#include "addin/addin_settings.h"
#include "addin/interface_table.h"
#include "addin/progress_step.h"
#include "addin/server_connection.h"
#include "addin/server_records.h"
#include "addin/sync/folder_tree.h"
#include "addin/sync/recorded_items.h"
#include "addin/sync/run_flags.h"
#include "addin/addin_settings.h"
#include "addin/sync/sync_settings.h"
#include "addin/ui_port.h"
#include "platform/store/store.h"

namespace korvel::addin {

inline constexpr int kRunAborted = static_cast<int>(0x80004004);
inline constexpr int kRunGaveUp = -2;
inline constexpr int kProgressRange = 10000;

// The text shown when a run is started while another one is busy.
inline constexpr const char* kSyncBusyText =
    "A synchronization currently in progress.\nYou can't perform another synchronization at this time.";

// What a run needs from the rest of the add-in: the settings, the login sequence and the
// store. Called on the worker thread.
class SyncEnvironment {
 public:
  virtual ~SyncEnvironment() = default;
  // A copy of the settings the run reads, taken under the settings' own lock.
  virtual AddinSettings TakeSettings() = 0;
  // Where the folder tree hands back the entry ids it keeps.
  virtual SyncSettingsWriteBack WriteBack() = 0;
  // The store for the calling thread; nothing when there is none (the run fails).
  virtual std::optional<platform::store::Store> OpenStore() = 0;
  // The options of the connection (TLS, time-outs).
  virtual ServerConnectionOptions ConnectionOptions() = 0;
  // Connects and logs in (0, 1, -2 or the login's status); the connection stays open on 0.
  // clearAllShares clears every folder's share marks (when the user starts over).
  virtual int ConnectAndLogin(CServerConnection& connection, MyLogSink& sink,
                              const std::function<void()>& clearAllShares) = 0;
  // Takes the server's time, options and user list into the settings: 0, 1, or -2.
  virtual int GetRemoteSetting(CServerConnection& connection) = 0;
};

// The add-in's own environment: the settings object, the interface table and the login
// sequence of addin/login_sequence.h. Entry ids the tree keeps are set and saved at once.
class AddinSyncEnvironment : public SyncEnvironment {
 public:
  AddinSyncEnvironment(CAddinConfig& config, AddinUiPort& ui, CGIT& git, ServerConnectionOptions options = {});
  AddinSettings TakeSettings() override { return config_.Snapshot(); }
  SyncSettingsWriteBack WriteBack() override;
  std::optional<platform::store::Store> OpenStore() override;
  ServerConnectionOptions ConnectionOptions() override { return options_; }
  int ConnectAndLogin(CServerConnection& connection, MyLogSink& sink,
                      const std::function<void()>& clearAllShares) override;
  int GetRemoteSetting(CServerConnection& connection) override;

 private:
  CAddinConfig& config_;
  AddinUiPort& ui_;
  CGIT& git_;
  ServerConnectionOptions options_;
};

class SyncRun {
 public:
  SyncRun(SyncEnvironment& environment, AddinUiPort& port, RunFlags& flags);

  // The whole run (see the top of this file); never throws.
  int Run();

  // The share of the progress bar one folder gets when the server lists count folders: 6000 /
  // count, or unchanged (the previous share) for none.
  static int FolderShare(std::size_t count, int previous);

  // Read after Run, on the worker (or once the worker ended).
  const std::vector<ServerFolderRecord>& ServerFolders() const { return serverFolders_; }
  // Folders whose synchronisation failed (the run went on without them).
  int FailedFolders() const { return failedFolders_; }
  CFolderTree* Tree() { return tree_.get(); }

 private:
  int RunSteps();
  // When the abort flag is set: logs "synchronization aborted!", adds that row (failed), true.
  bool IsAborted();
  void SetPosition(int position);
  // The folder phase: each top-level record, then its sub-folders depth-first, siblings in the
  // server's order; then, the same way, each record no top-level one leads to; every folder id
  // once; the skip set honoured. kRunAborted or 0.
  int FolderPhase();
  // unreachableParent: the record's parent is not a folder of this run (a new local folder goes
  // below its base).
  void SyncFolderStep(const ServerFolderRecord& record, bool unreachableParent);
  int SyncServerFolder(const ServerFolderRecord& record, bool unreachableParent);
  std::string FolderDisplayText(const ServerFolderRecord& record) const;

  SyncEnvironment& environment_;
  AddinUiPort& port_;
  RunFlags& flags_;
  PortStepSink sink_;
  AddinSettings settings_;
  std::optional<platform::store::Store> store_;
  std::unique_ptr<CFolderTree> tree_;
  std::unique_ptr<RecordedItems> recorded_;
  std::unique_ptr<CServerConnection> connection_;
  std::vector<ServerFolderRecord> serverFolders_;
  RememberedAnswer remembered_;
  int position_ = 0;
  int folderShare_ = 0;
  int failedFolders_ = 0;
};

class SyncWorker {
 public:
  SyncWorker(SyncEnvironment& environment, AddinUiPort& port);
  // Asks a running run to stop and waits for the worker. A worker may be waiting in a port call
  // that the UI thread serves: shut the port's form down first (its pending calls then answer
  // Cancel), so that this wait ends.
  ~SyncWorker();
  SyncWorker(const SyncWorker&) = delete;
  SyncWorker& operator=(const SyncWorker&) = delete;

  // Starts a run on a new worker thread unless one is busy. When one is, a user start shows
  // kSyncBusyText as an error box through the port; false either way.
  bool StartSync(bool userStarted = true);
  // The user's Cancel: the run stops at its next check (before the next item of a folder).
  void RequestAbort() { flags_.abort = true; }
  bool Busy() const { return flags_.busy; }
  // Waits until the current worker (if any) ended; the result of its run.
  int Wait();
  // The tear-down: no run starts any more; a run in progress is asked to stop and its waits
  // for the server end at once (RunInterrupt). True when no worker runs any more (joined)
  // within the bound; false when it still runs, and then the destructor waits for it. Call it
  // once the user-interface port answers Cancel to everything (shut down), or a run waiting
  // for the port keeps running until the bound.
  bool Stop(std::chrono::milliseconds bound);
  int LastResult() const { return lastResult_; }
  // Folders of the last run that failed while the run went on.
  int LastFailedFolders() const { return lastFailedFolders_; }

 private:
  void ThreadProc();

  SyncEnvironment& environment_;
  AddinUiPort& port_;
  RunFlags flags_;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  std::atomic<int> lastResult_{0};
  std::atomic<int> lastFailedFolders_{0};
};

}  // namespace korvel::addin
