// SPDX-License-Identifier: Apache-2.0
#include "common/admin_data/support_contact.h"

#include <mutex>

namespace korvel::common {
namespace {

// Keeps one address for the whole process behind a mutex; readers get a copy made under the lock,
// so a later change cannot alter text they already hold.
std::mutex& AddressMutex() {
  static std::mutex mutex;
  return mutex;
}

// Call only with AddressMutex held, because the reference gives direct access to the shared
// string.
std::string& Address() {
  static std::string address(kDefaultSupportAddress);
  return address;
}

}  // namespace

std::string GetSupportAddress() {
  std::lock_guard lock(AddressMutex());
  return Address();
}

void SetSupportAddress(std::string_view address) {
  std::lock_guard lock(AddressMutex());
  Address() = address.empty() ? std::string(kDefaultSupportAddress) : std::string(address);
}

}  // namespace korvel::common
