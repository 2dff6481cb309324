// SPDX-License-Identifier: Apache-2.0
#include "host/host_application.h"

namespace korvel::host {

// Stores the texts given at construction and lends out its own command bars by pointer, valid only
// while it lives.
HostApplication::HostApplication(std::string version, std::string storePath)
    : version_(std::move(version)), storePath_(std::move(storePath)) {}

platform::host::HResult HostApplication::GetCommandBars(platform::host::CommandBars*& bars) {
  bars = &bars_;
  return platform::host::kOk;
}

}  // namespace korvel::host
