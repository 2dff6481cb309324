// SPDX-License-Identifier: Apache-2.0
#pragma once
// Event log entries: syslog with ident "KorvelService", or a sink that tests install.
#include <functional>
#include <string>
#include <string_view>

namespace korvel::platform::sys {

inline constexpr std::string_view kServiceName = "KorvelService";

// Reports one information entry.
void ReportEvent(std::string_view text);

// Replaces the destination of ReportEvent (nullptr restores syslog).
using EventSink = std::function<void(const std::string&)>;
void SetEventSinkForTesting(EventSink sink);

}  // namespace korvel::platform::sys
