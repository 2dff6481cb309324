// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a file tells about the item it becomes, and what an item's file is written from.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/clock.h"

namespace korvel::host::items {

struct ItemFields {
  std::int32_t itemType = 5;  // a note unless the file says more
  std::string subject;
  std::optional<platform::base::SystemTime> start;
  std::optional<platform::base::SystemTime> end;
  std::string body;
  bool recurring = false;
  // The end of a recurring series; none: it never ends.
  std::optional<platform::base::SystemTime> recurrenceEnd;
};

}  // namespace korvel::host::items
