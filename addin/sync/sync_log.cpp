// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/sync_log.h"

#include <glog/logging.h>

#include <mutex>
#include <string>

namespace korvel::addin {
namespace {

// Hands each log line to the sink that is set, or to glog when there is none. The sink and its
// mutex are function-local statics, so they exist at first use, even during static initialisation.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

SyncLogSink& Sink() {
  static SyncLogSink sink;
  return sink;
}

}  // namespace

void SyncLog(SyncLogLevel level, std::string_view text) {
  // Copied under the lock but called outside it, so a sink may itself log without a deadlock.
  SyncLogSink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    sink(level, text);
    return;
  }
  switch (level) {
    case SyncLogLevel::Info: LOG(INFO) << text; break;
    case SyncLogLevel::Warning: LOG(WARNING) << text; break;
    case SyncLogLevel::Error: LOG(ERROR) << text; break;
  }
}

SyncLogSink SetSyncLogSink(SyncLogSink sink) {
  std::lock_guard lock(SinkMutex());
  SyncLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace korvel::addin
