// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's log: glog, set up from [LogInfo] of KorvelClient.ini, with a sink that shows
// warnings and errors to the user in message boxes while it is attached (the add-in's
// start-up), and the helpers that keep personal data out of the log.
//
// Threads: glog is thread-safe; the UI thread and the worker log at once. The message-box
// sink never blocks the thread that logs: send() only queues the message (glog holds its
// locks then), and the message is handed to the UI port's non-blocking Post() right after,
// from the same thread, once glog has let go of them.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

#include "addin/client_ini.h"
#include "addin/server_records.h"
#include "addin/ui_port.h"

namespace korvel::addin {

// [LogInfo] Logging = 0: no log folder, glog is left as it is (messages still reach attached
// sinks, and glog's standard error). Otherwise the log folder is LogPath (else the add-in's
// log folder), made when missing, and glog starts with the program name "KORVELOLAddin" and
// the file extension "log" (unless the host started glog already). Returns the folder, or
// empty when logging is off.
std::string SetUpAddinLogging(const CClientIni& ini);

// Every severity's file written out.
void FlushAddinLog();

// Warnings and errors as message boxes: a warning with the warning icon, an error or fatal
// message with the error icon, the message text alone under the add-in's caption. Info
// messages show nothing.
class MsgBoxSink final : public google::LogSink {
 public:
  static MsgBoxSink& Instance();

  // Attaches the sink to glog with the port that shows the boxes (until Detach).
  void Attach(AddinUiPort& port);
  // Detaches it; messages still queued are dropped. Harmless when not attached.
  void Detach();
  bool attached() const;

  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
            const google::LogMessageTime& time, const char* message, size_t messageLength) override;
  void WaitTillSent() override;

 private:
  mutable std::mutex mutex_;
  AddinUiPort* port_ = nullptr;
  std::vector<UiMessage> queued_;
};

// The box the sink would show for a message, for the one message shown without the sink
// attached (the interface table's failure at start-up). Info severity gives none.
void ShowLogMessageBox(AddinUiPort& port, google::LogSeverity severity, const std::string& text);

// One info line per server folder record, in list order: "Access: 15, folder type: 1, id: 7,
// name: Calendar, parent id:-1, timestamp: 20240101120000000, user id: 3".
void LogFolderRecords(const std::vector<ServerFolderRecord>& folders);

// How an item is named in the log: its entry id, with its subject only when detail logging
// ([LogInfo] LogDetail) is on; subjects are personal data.
std::string ItemLogName(const std::string& entryId, const std::string& subject, bool detailLogging);

}  // namespace korvel::addin
