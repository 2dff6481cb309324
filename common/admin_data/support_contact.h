// SPDX-License-Identifier: Apache-2.0
#pragma once
// The support contact address that the console's failure texts name. A setting: the console
// sets it from its configuration at start-up; until then the default stands.
#include <string>
#include <string_view>

namespace korvel::common {

inline constexpr std::string_view kDefaultSupportAddress = "support@korvel.example";

std::string GetSupportAddress();
// An empty address restores the default.
void SetSupportAddress(std::string_view address);

}  // namespace korvel::common
