// SPDX-License-Identifier: Apache-2.0
#include "common/server_running.h"

#include "platform/system/named_object.h"

namespace korvel::common {

// Probes the server's named object and reports true only in the Held state, so every other result
// reads as false.
bool IsServerRunning() {
  using platform::sys::NamedObject;
  return NamedObject::Probe(platform::sys::kServerNameObject) == platform::sys::NamedObjectState::Held;
}

}  // namespace korvel::common
