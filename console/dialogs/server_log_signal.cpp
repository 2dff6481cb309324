// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_log_signal.h"

#include <optional>

#include "platform/system/named_object.h"

namespace korvel::console {

namespace {

// Keeps the logging signal raised by holding its named object in a function static, so that it
// outlives the call and a second raise finds it held.
std::optional<platform::sys::NamedObject>& HeldSignal() {
  static std::optional<platform::sys::NamedObject> held;
  return held;
}

}  // namespace

ServerLogSignal RaiseServerLogSignal(std::string& error) {
  if (HeldSignal()) return ServerLogSignal::kAlreadyRaised;
  bool alreadyExists = false;
  HeldSignal() = platform::sys::NamedObject::Create(platform::sys::kServerLogObject, &alreadyExists, &error);
  if (HeldSignal()) return ServerLogSignal::kCreated;
  // Another holder serves the purpose just as well, so this is no failure and error is emptied for
  // the caller.
  if (alreadyExists) {
    error.clear();
    return ServerLogSignal::kAlreadyRaised;
  }
  return ServerLogSignal::kFailed;
}

void ReleaseServerLogSignalForTesting() { HeldSignal().reset(); }

}  // namespace korvel::console
