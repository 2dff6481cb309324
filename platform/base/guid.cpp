// SPDX-License-Identifier: Apache-2.0
#include "platform/base/guid.h"

#include <uuid/uuid.h>

namespace korvel::platform::base {

// Formats a random UUID as text, leaving out the NUL that fills the buffer's 37th byte.
std::string NewGuidString() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace korvel::platform::base
