// SPDX-License-Identifier: Apache-2.0
#include "addin/addin_log.h"

#include "platform/system/special_folders.h"

namespace korvel::addin {
namespace {

// Starts glog with the folder named in the INI and turns warnings and errors into message boxes.
// While the sink is attached, glog calls send(), which filters and queues under the mutex, then
// WaitTillSent(), which takes the queue and posts it with the mutex released. Attach must come
// before boxes can appear, and Detach ends them before the port goes away. ShowLogMessageBox uses
// the same choice of text and icon but asks the port directly.
bool MessageFor(google::LogSeverity severity, const std::string& text, UiMessage& message) {
  if (severity < google::GLOG_WARNING) return false;
  message.id = severity == google::GLOG_WARNING ? "LogWarning" : "LogError";
  message.text = text;
  message.icon = severity == google::GLOG_WARNING ? UiIcon::Warning : UiIcon::Error;
  return true;
}

}  // namespace

std::string SetUpAddinLogging(const CClientIni& ini) {
  if (ini.GetLogging() == 0) {
    FLAGS_log_dir = "";
    return {};
  }
  const std::string folder = ini.GetLogFolderPath();
  // A folder that cannot be made is only reported; it is still set and returned.
  if (!platform::sys::MakeFolders(folder)) LOG(WARNING) << "Cannot create the log folder " << folder;
  FLAGS_log_dir = folder;
  // glog aborts the process when it is initialised twice, so a host that has already started it
  // must be respected.
  if (!google::IsGoogleLoggingInitialized()) {
    google::InitGoogleLogging("KORVELOLAddin");
    google::SetLogFilenameExtension("log");
  }
  return folder;
}

void FlushAddinLog() { google::FlushLogFiles(google::GLOG_INFO); }

MsgBoxSink& MsgBoxSink::Instance() {
  static MsgBoxSink sink;
  return sink;
}

void MsgBoxSink::Attach(AddinUiPort& port) {
  {
    std::lock_guard lock(mutex_);
    // Only the port is exchanged here. Adding the sink to glog a second time would deliver each
    // message twice.
    if (port_ != nullptr) {
      port_ = &port;
      return;
    }
    port_ = &port;
  }
  // This runs with mutex_ released: glog holds its own locks when it calls send(), which takes
  // mutex_, so taking them in the opposite order could deadlock.
  google::AddLogSink(this);
}

void MsgBoxSink::Detach() {
  {
    std::lock_guard lock(mutex_);
    if (port_ == nullptr) return;
  }
  // glog waits here for every thread still inside send() or WaitTillSent().
  google::RemoveLogSink(this);
  std::lock_guard lock(mutex_);
  port_ = nullptr;
  queued_.clear();
}

bool MsgBoxSink::attached() const {
  std::lock_guard lock(mutex_);
  return port_ != nullptr;
}

void MsgBoxSink::send(google::LogSeverity severity, const char*, const char*, int, const google::LogMessageTime&,
                      const char* message, size_t messageLength) {
  UiMessage box;
  if (!MessageFor(severity, std::string(message, messageLength), box)) return;
  std::lock_guard lock(mutex_);
  if (port_ != nullptr) queued_.push_back(std::move(box));
}

void MsgBoxSink::WaitTillSent() {
  std::vector<UiMessage> messages;
  AddinUiPort* port = nullptr;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the queue, so each message is posted once, even if the thread that posts it
    // is not the one that logged it.
    messages.swap(queued_);
    port = port_;
  }
  if (port == nullptr) return;
  for (const UiMessage& message : messages) port->Post(message);
}

void ShowLogMessageBox(AddinUiPort& port, google::LogSeverity severity, const std::string& text) {
  UiMessage box;
  if (MessageFor(severity, text, box)) port.Ask(box);
}

void LogFolderRecords(const std::vector<ServerFolderRecord>& folders) {
  for (const ServerFolderRecord& folder : folders) {
    LOG(INFO) << "Access: " << folder.Access << ", folder type: " << folder.FolderType << ", id: " << folder.ID
              << ", name: " << folder.FolderName << ", parent id:" << folder.ParentID
              << ", timestamp: " << folder.TimeStamp << ", user id: " << folder.UserID;
  }
}

std::string ItemLogName(const std::string& entryId, const std::string& subject, bool detailLogging) {
  if (!detailLogging) return entryId;
  return entryId + " \"" + subject + "\"";
}

}  // namespace korvel::addin
