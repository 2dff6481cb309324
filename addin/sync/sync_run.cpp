// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/sync_run.h"

#include <exception>
#include <map>
#include <utility>

#include "addin/addin_log.h"
#include "addin/login_sequence.h"
#include "addin/sync/folder_sync.h"
#include "addin/sync/sync_log.h"
#include "common/protocol/status_code.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Carries one synchronisation from the settings and the store to the committed folder list, on a
// worker thread. SyncWorker claims the busy flag and starts the thread, which builds a SyncRun;
// its RunSteps loads the folder tree, logs in, merges the shares, synchronises folder by folder,
// then applies the server's moves and commits names and parents. Between steps it checks the abort
// flag and advances the progress. The worker clears busy as its last act, and StartSync and Stop
// rely on that order before they join the thread.
RunOutcome OutcomeOf(int result) {
  if (result == 0) return RunOutcome::Succeeded;
  if (result == kRunGaveUp) return RunOutcome::GaveUp;
  return RunOutcome::Failed;
}

}  // namespace

SyncRun::SyncRun(SyncEnvironment& environment, AddinUiPort& port, RunFlags& flags)
    : environment_(environment), port_(port), flags_(flags), sink_(port) {}

// The progress one folder may use: the 6000 units between position 2000 and 8000, split over the
// server's folders. Seven folders get 857 each, 5999 together, and the later jump to 8000 covers
// the remainder. An empty list keeps the previous share, which avoids a division by zero.
int SyncRun::FolderShare(std::size_t count, int previous) {
  if (count == 0) return previous;
  return static_cast<int>(6000 / count);
}

// Not a plain query: each call made while the flag is set also writes a log line and a progress
// step.
bool SyncRun::IsAborted() {
  if (!flags_.abort) return false;
  SyncLogInfo("synchronization aborted!");
  CProgressStep step("synchronization aborted!", &sink_);
  return true;
}

void SyncRun::SetPosition(int position) {
  position_ = position;
  port_.SetProgressPosition(position);
}

// An exception from any step becomes result 1, so the clean-up at the end runs on every path.
int SyncRun::Run() {
  int result = 1;
  try {
    result = RunSteps();
  } catch (const std::exception& e) {
    SyncLogError(std::string("The synchronization stopped: ") + e.what());
  } catch (...) {
    SyncLogError("The synchronization stopped on an unknown error.");
  }
  // Detach comes before Disconnect, so that an Interrupt from another thread no longer reaches a
  // connection that is being closed. It does nothing when no connection was attached.
  flags_.interrupt.Detach();
  if (connection_) connection_->Disconnect();
  return result;
}

int SyncRun::RunSteps() {
  SyncLogInfo("Begin synchronize ...");
  port_.SetProgressRange(kProgressRange);
  SetPosition(0);
  if (IsAborted()) return kRunAborted;

  settings_ = environment_.TakeSettings();
  store_ = environment_.OpenStore();
  tree_ = std::make_unique<CFolderTree>(settings_, environment_.WriteBack());
  // Without the whole tree the merge would take every share for one the user removed.
  if (!store_ || tree_->Init(*store_) != 0) {
    SyncLogError("The folder tree of the personal store could not be loaded; the synchronization stops.");
    CProgressStep step("Load the folders of the personal store", &sink_);
    return 1;
  }
  if (IsAborted()) return kRunAborted;

  connection_ = std::make_unique<CServerConnection>(environment_.ConnectionOptions());
  // Attached before the login, so that an interrupt can end the waits of the login too.
  flags_.interrupt.Attach(connection_.get());
  const int login = environment_.ConnectAndLogin(*connection_, sink_, [this] { tree_->ClearAllShares(); });
  // A login that returns 0 but leaves no connection still ends the run, with result 1.
  if (login != 0 || !connection_->IsConnected()) return login != 0 ? login : 1;
  SetPosition(500);
  if (IsAborted()) return kRunAborted;

  if (const int status = RunProgressStep([&] { return environment_.GetRemoteSetting(*connection_); },
                                         "Get server configuration information", &sink_);
      status != 0)
    return status;
  // The user list and the server's options came with it.
  AddinSettings fresh = environment_.TakeSettings();
  // The two entry ids this run already works with are carried over, so that the fresh settings do
  // not replace them.
  fresh.publicRootEntryId = settings_.publicRootEntryId;
  fresh.ownerContainerEntryId = settings_.ownerContainerEntryId;
  settings_ = std::move(fresh);
  SetPosition(1000);
  if (IsAborted()) return kRunAborted;

  if (const int status = RunProgressStep([&] { return connection_->GetListFolders(serverFolders_); },
                                         "Get folder information", &sink_);
      status != 0)
    return status;  // a list not read in full changes nothing, locally or on the server
  tree_->MergeServerFolders(*connection_, serverFolders_);
  // Folders the merge made are synchronised in this run too, and those it deleted are not.
  if (tree_->MergeChangedServer()) {
    if (const int status = RunProgressStep([&] { return connection_->GetListFolders(serverFolders_); },
                                           "Get folder information", &sink_);
        status != 0)
      return status;
  }
  SetPosition(1500);
  if (IsAborted()) return kRunAborted;
  SetPosition(2000);
  LogFolderRecords(serverFolders_);
  if (IsAborted()) return kRunAborted;

  folderShare_ = FolderShare(serverFolders_.size(), folderShare_);
  // Only an abort ends the run here. Folders that failed are counted in failedFolders_ and the run
  // goes on to the commit.
  if (FolderPhase() == kRunAborted) return kRunAborted;

  tree_->Lists().skipFolderIds.clear();
  // The local folders follow the server's moves before the commit list is built, because
  // BuildCommitList takes each folder's parent from the tree.
  tree_->ApplyServerMoves([this] { return IsAborted(); });
  SetPosition(8000);
  std::vector<CommitEntry> commit = tree_->BuildCommitList(serverFolders_);
  if (IsAborted()) return kRunAborted;
  // A not-found status does not end the run: ApplyCommitResults still reads the result of each
  // entry, taking over the time stamp for result 1 and otherwise following the server's parent
  // where it differs.
  if (const int status = connection_->CommitFolders(commit); status != 0 && status != common::kStatusNotFound) {
    SyncLogError("CommitFolder failed");
    return status;
  }
  if (!commit.empty()) tree_->ApplyCommitResults(commit, serverFolders_);
  tree_->RetireLeafImpliedShares(*connection_, serverFolders_);
  SetPosition(8500);
  if (IsAborted()) return kRunAborted;

  // The status is not looked at: a failed tidy does not turn a finished synchronisation into a
  // failed one.
  RunProgressStep([&] { return tree_->TidyDeletedItems(serverFolders_); }, "Tidy deleted items folder", &sink_);
  SetPosition(kProgressRange);
  // The merge saved this list already, but later steps may have changed the shares. The next run's
  // DeleteRemovedShares deletes on the server what is in the list and no longer in the tree, so
  // the list must match the tree.
  tree_->SaveLocalShareList();
  CProgressStep done("Synchronize complete", &sink_);
  done.MarkSucceeded();
  return 0;
}

// Synchronises each parent before its sub-folders, with a stack of its own instead of recursion,
// so that depth does not use up the call stack. Take records 5 (parent 0), 7 (parent 5) and 9
// (parent 40, not in the list): the first pass visits 5 and then 7, the second visits 9 with
// unreachableParent true.
int SyncRun::FolderPhase() {
  const RunLists& lists = tree_->Lists();
  std::map<std::int32_t, std::vector<std::size_t>> children;
  for (std::size_t i = 0; i < serverFolders_.size(); ++i) children[serverFolders_[i].ParentID].push_back(i);
  std::set<std::int32_t> visited;
  auto visit = [&](const ServerFolderRecord& record, bool unreachableParent) {
    // The insert tests and marks in one step, before the folder is synchronised. A record listed
    // twice or reached again through a cycle is therefore handled once, and a failed one is not
    // tried again in this run.
    if (lists.skipFolderIds.count(record.ID) || !visited.insert(record.ID).second) return false;
    SyncFolderStep(record, unreachableParent);
    return true;
  };
  // Depth-first from each start: (parent id, next child to look at).
  std::vector<std::pair<std::int32_t, std::size_t>> stack;
  // Two passes over the list. First the top-level records (a parent of 0 or less, as folders
  // made outside the add-in may have), each with its sub-folders. Then the records the first
  // pass could not reach (their parent is no longer on the server, or they form a cycle), each
  // as a start of its own, so that no folder the user sees is left unsynchronised.
  for (int pass = 0; pass < 2; ++pass) {
    for (const ServerFolderRecord& start : serverFolders_) {
      if ((pass == 0 && start.ParentID > 0) || lists.skipFolderIds.count(start.ID) || visited.count(start.ID)) continue;
      if (IsAborted()) return kRunAborted;
      if (!visit(start, pass == 1)) continue;
      stack.assign(1, {start.ID, 0});
      while (!stack.empty()) {
        // These names refer into the stack. emplace_back may move its elements, so next is
        // advanced before the push and both names are bound anew on each turn.
        auto& [parentId, next] = stack.back();
        const auto found = children.find(parentId);
        if (found == children.end() || next >= found->second.size()) {
          stack.pop_back();
          continue;
        }
        const ServerFolderRecord& child = serverFolders_[found->second[next++]];
        // A child on the skip list is not pushed, so its sub-folders are not reached through it;
        // the second pass takes them as starts of their own.
        if (lists.skipFolderIds.count(child.ID) || visited.count(child.ID)) continue;
        if (IsAborted()) return kRunAborted;
        if (visit(child, false)) stack.emplace_back(child.ID, 0);
      }
    }
  }
  return 0;
}

std::string SyncRun::FolderDisplayText(const ServerFolderRecord& record) const {
  if (record.UserID == settings_.myUserId) return record.FolderName;
  return settings_.GetOwnerDisplayName(record.UserID) + ": " + record.FolderName;
}

// Keeps the failure of one folder from ending the run: an error result or an exception adds one to
// failedFolders_ and leaves the step without its success mark.
void SyncRun::SyncFolderStep(const ServerFolderRecord& record, bool unreachableParent) {
  const std::string text = "Synchronize " + FolderDisplayText(record) + " folder...";
  CProgressStep step(text, &sink_);
  try {
    if (SyncServerFolder(record, unreachableParent) == 0) {
      step.SetText(text + " completed");
      step.MarkSucceeded();
    } else {
      ++failedFolders_;
    }
  } catch (const std::exception& e) {
    ++failedFolders_;
    SyncLogError("Synchronize folder " + record.FolderName + " stopped: " + e.what());
  } catch (...) {
    ++failedFolders_;
    SyncLogError("Synchronize folder " + record.FolderName + " stopped on an unknown error.");
  }
}

int SyncRun::SyncServerFolder(const ServerFolderRecord& record, bool unreachableParent) {
  CFolder* folder = nullptr;
  if (TreeNode* node = record.ID > 0 ? tree_->FindTreeNode(record.ID) : nullptr; node && node->Folder()) {
    folder = node->Folder();
    // The folder is synchronised where it stands; moves the merge queued are carried out by
    // ApplyServerMoves after the folder phase.
    if (node->Parent() && node->Parent()->Folder()->ServerId() != record.ParentID)
      SyncLogInfo("folder:" + record.FolderName + " has been moved");
  } else {
    folder = tree_->CreateFolder(record, unreachableParent);
    if (!folder) {
      SyncLogError("Create folder:" + record.FolderName + " failed");
      return 1;
    }
  }
  if (!recorded_) recorded_ = std::make_unique<RecordedItems>(*tree_);
  recorded_->Forget();  // the folder before this one changed its records
  FolderSyncContext context{*connection_, *store_,    settings_,    port_,           flags_,
                            remembered_,  position_, folderShare_, recorded_.get()};
  const int result = folder->Synchronize(record, context);
  // Saved even when Synchronize returned an error; an exception skips this and is caught in
  // SyncFolderStep.
  folder->Save(*store_, &tree_->Lists());  // the access level the server gave
  return result;
}

AddinSyncEnvironment::AddinSyncEnvironment(CAddinConfig& config, AddinUiPort& ui, CGIT& git,
                                           ServerConnectionOptions options)
    : config_(config), ui_(ui), git_(git), options_(std::move(options)) {}

// The callbacks capture this, so the environment must outlive the tree that receives them. Each
// one saves the configuration at once, so the id is not lost when the run fails later.
SyncSettingsWriteBack AddinSyncEnvironment::WriteBack() {
  SyncSettingsWriteBack back;
  back.setPublicRootEntryId = [this](const std::string& id) {
    config_.Set(&AddinSettings::publicRootEntryId, id);
    config_.Save(git_);
  };
  back.setOwnerContainerEntryId = [this](const std::string& id) {
    config_.Set(&AddinSettings::ownerContainerEntryId, id);
    config_.Save(git_);
  };
  return back;
}

// The result stays empty when GetStore does not fill it, and RunSteps then stops before it
// connects.
std::optional<store::Store> AddinSyncEnvironment::OpenStore() {
  std::optional<store::Store> store;
  git_.GetStore(store);
  return store;
}

int AddinSyncEnvironment::ConnectAndLogin(CServerConnection& connection, MyLogSink& sink,
                                          const std::function<void()>& clearAllShares) {
  return addin::ConnectAndLogin(connection, LoginContext{config_, ui_, &sink, clearAllShares, &git_});
}

int AddinSyncEnvironment::GetRemoteSetting(CServerConnection& connection) {
  return addin::GetRemoteSetting(connection, LoginContext{config_, ui_, nullptr, {}, &git_});
}

SyncWorker::SyncWorker(SyncEnvironment& environment, AddinUiPort& port) : environment_(environment), port_(port) {}

// Waits without a bound, unlike Stop, because destroying a std::thread that is still joinable
// terminates the process. The abort flag and the interrupt are set first to shorten that wait.
SyncWorker::~SyncWorker() {
  flags_.abort = true;
  flags_.interrupt.Interrupt();
  if (thread_.joinable()) thread_.join();
}

bool SyncWorker::StartSync(bool userStarted) {
  bool idle = false;
  // Test and claim are one atomic step, so two callers cannot both start a run. Only a start the
  // user asked for is answered with a message.
  if (!flags_.busy.compare_exchange_strong(idle, true)) {
    if (userStarted) {
      UiMessage message;
      message.id = "SyncBusy";
      message.text = kSyncBusyText;
      message.icon = UiIcon::Error;
      port_.Ask(message);
    }
    return false;
  }
  // Checked after busy is claimed, so busy must be given back here; otherwise Stop would wait for
  // a run that never began.
  if (stopped_) {
    flags_.busy = false;
    return false;
  }
  // The previous worker cleared busy as its last act, so it has ended or is about to.
  if (thread_.joinable()) thread_.join();
  // Reset before the new thread starts: an abort left from the last run would end this one at its
  // first check.
  flags_.abort = false;
  flags_.interrupt.Reset();
  thread_ = std::thread([this] { ThreadProc(); });
  return true;
}

int SyncWorker::Wait() {
  if (thread_.joinable()) thread_.join();
  return lastResult_;
}

// False means the worker was still busy at the deadline and has not been joined, so everything it
// uses must stay alive; the destructor joins it later. stopped_ stays set, so StartSync refuses
// from then on.
bool SyncWorker::Stop(std::chrono::milliseconds bound) {
  stopped_ = true;
  flags_.abort = true;
  flags_.interrupt.Interrupt();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (flags_.busy && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (flags_.busy) return false;
  // busy is already false, so this waits only for the thread's last instructions.
  if (thread_.joinable()) thread_.join();
  return true;
}

// An exception that left the thread function would terminate the process, so the run and both
// RunFinished calls are inside try blocks.
void SyncWorker::ThreadProc() {
  int result = 1;
  try {
    port_.RunStarted();
    SyncRun run(environment_, port_, flags_);
    result = run.Run();
    lastFailedFolders_ = run.FailedFolders();
    port_.RunFinished(OutcomeOf(result));
  } catch (...) {
    SyncLogError("The synchronization worker stopped on an error.");
    // The progress window and the timer still wait for the run's end: give them a failed one.
    try {
      port_.RunFinished(RunOutcome::Failed);
    } catch (...) {
      SyncLogError("The end of the failed synchronization could not be shown.");
    }
  }
  // When the first RunFinished throws, result still holds what Run returned; the initial 1 remains
  // if the error came earlier.
  lastResult_ = result;
  // Must stay last: once busy is false another thread may start a run or join this one, so
  // lastResult_ has to be written before.
  flags_.busy = false;
}

}  // namespace korvel::addin
