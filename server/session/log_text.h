// SPDX-License-Identifier: Apache-2.0
#pragma once
// Log lines carry texts that came from a peer (user names, folder names); their control
// characters are written as \xNN so that a peer cannot forge or break log lines.
#include <string>
#include <string_view>

namespace korvel::server {

std::string EscapeLogText(std::string_view text);

}  // namespace korvel::server
