// SPDX-License-Identifier: Apache-2.0
#pragma once
// The log of the synchronisation code. Lines go to glog until the add-in's own log takes
// them over through SetSyncLogSink (tests capture them the same way).
#include <functional>
#include <string_view>

namespace korvel::addin {

enum class SyncLogLevel { Info, Warning, Error };

using SyncLogSink = std::function<void(SyncLogLevel, std::string_view)>;

void SyncLog(SyncLogLevel level, std::string_view text);
inline void SyncLogInfo(std::string_view text) { SyncLog(SyncLogLevel::Info, text); }
inline void SyncLogError(std::string_view text) { SyncLog(SyncLogLevel::Error, text); }

// Replaces the receiver of every line; an empty sink restores glog. Returns the previous sink.
SyncLogSink SetSyncLogSink(SyncLogSink sink);

}  // namespace korvel::addin
