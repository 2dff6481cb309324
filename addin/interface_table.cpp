// SPDX-License-Identifier: Apache-2.0
#include "addin/interface_table.h"

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <sstream>
#include <vector>

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Hands the registered store and root folder to whichever thread asks. The registering thread gets
// the registered objects back; another thread gets handles opened for it, which stay in its
// thread_local slots for reuse. A number from one process-wide counter marks each registration, so
// a slot filled for a replaced registration is recognised and dropped. InitGIT has to come first,
// and again after Revoke, because registrations and requests are refused without it. The table's
// mutex guards the registrations and stays held while handles are opened.
std::atomic<std::uint64_t> nextGeneration{1};

// The handles one thread took, one per table and store registration.
struct ThreadSlot {
  const void* table = nullptr;
  std::uint64_t generation = 0;
  std::optional<store::Store> store;
  // Starts at 0, a number no registration gets because the counter begins at 1, so the first root
  // request looks the folder up.
  std::uint64_t rootGeneration = 0;
  std::optional<store::Folder> root;
};

thread_local std::vector<ThreadSlot> threadSlots;

// Pads to eight digits: 0x800401F0 is logged as 0x800401f0, and a code of 5 would read 0x00000005.
std::string Hex(HResult code) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setw(8) << std::setfill('0') << code;
  return text.str();
}

HResult Failed(const char* what, HResult code) {
  LOG(ERROR) << what << " failed, hRes: " << Hex(code);
  return code;
}

HResult CodeOf(const store::StoreError& error) { return error.code(); }

}  // namespace

CGIT& CGIT::Instance() {
  static CGIT table;
  return table;
}

CGIT::CGIT() = default;
CGIT::~CGIT() = default;

bool CGIT::initialised() const {
  std::lock_guard lock(mutex_);
  return initialised_;
}

HResult CGIT::InitGIT() {
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    initialised_ = true;
    LOG(INFO) << "IID_IGlobalInterfaceTable OK";
  }
  return kOk;
}

HResult CGIT::RegisterStore(const store::Store& handle) {
  std::lock_guard lock(mutex_);
  if (!initialised_) return Failed("RegisterStore", kErrNotInitialised);
  storeRegistration_ = {nextGeneration++, std::this_thread::get_id(), handle, std::nullopt};
  return kOk;
}

HResult CGIT::RegisterRootFolder(const store::Folder& root) {
  std::lock_guard lock(mutex_);
  if (!initialised_) return Failed("RegisterRootFolder", kErrNotInitialised);
  rootRegistration_ = {nextGeneration++, std::this_thread::get_id(), std::nullopt, root};
  return kOk;
}

HResult CGIT::ThreadHandle(const Registration& registration, std::optional<store::Store>& storeOut,
                           std::optional<store::Folder>* rootOut) {
  // Handles of earlier registrations of this table are dropped; those of other tables stay.
  std::erase_if(threadSlots, [&](const ThreadSlot& s) {
    return s.table == this && s.generation != registration.generation;
  });
  // The generation alone identifies the slot, since registrations never share a number, even
  // across tables.
  auto slot = std::find_if(threadSlots.begin(), threadSlots.end(),
                           [&](const ThreadSlot& s) { return s.generation == registration.generation; });
  if (slot == threadSlots.end()) {
    ThreadSlot made;
    made.table = this;
    made.generation = registration.generation;
    // If OpenHandle throws, no slot has been added yet, so the thread's next request tries again.
    made.store = registration.store->OpenHandle();
    threadSlots.push_back(std::move(made));
    // push_back may have moved the elements, so the iterator is taken anew.
    slot = threadSlots.end() - 1;
  }
  if (rootOut != nullptr) {
    if (slot->rootGeneration != rootRegistration_.generation) {
      // Looks the folder up by entry id in this thread's own store handle, because the registered
      // folder belongs to its owner. The generation is noted only afterwards, so a lookup that
      // throws is repeated next time. With the root registered as 2, the first request finds 0,
      // looks up and notes 2; the second reuses the folder.
      slot->root = slot->store->GetFolderFromID(rootRegistration_.root->EntryID());
      slot->rootGeneration = rootRegistration_.generation;
    }
    *rootOut = slot->root;
  }
  storeOut = slot->store;
  return kOk;
}

HResult CGIT::GetStore(std::optional<store::Store>& out) {
  out.reset();
  std::lock_guard lock(mutex_);
  if (!initialised_) return Failed("GetStore", kErrNotInitialised);
  if (!storeRegistration_.store) return Failed("GetStore", kErrNotRegistered);
  if (storeRegistration_.owner == std::this_thread::get_id()) {
    out = storeRegistration_.store;
    return kOk;
  }
  try {
    return ThreadHandle(storeRegistration_, out, nullptr);
  } catch (const store::StoreError& error) {
    out.reset();
    return Failed("GetStore", CodeOf(error));
  }
}

HResult CGIT::GetRootFolder(std::optional<store::Folder>& out) {
  out.reset();
  std::lock_guard lock(mutex_);
  if (!initialised_) return Failed("GetRootFolder", kErrNotInitialised);
  if (!rootRegistration_.root) return Failed("GetRootFolder", kErrNotRegistered);
  if (rootRegistration_.owner == std::this_thread::get_id()) {
    out = rootRegistration_.root;
    return kOk;
  }
  // Another thread reaches the root folder through its own handle on the registered store.
  if (!storeRegistration_.store) return Failed("GetRootFolder", kErrNotRegistered);
  try {
    std::optional<store::Store> handle;
    return ThreadHandle(storeRegistration_, handle, &out);
  } catch (const store::StoreError& error) {
    out.reset();
    return Failed("GetRootFolder", CodeOf(error));
  }
}

void CGIT::Revoke() {
  std::lock_guard lock(mutex_);
  // Other threads' slots cannot be reached from here; they go at that thread's next ThreadHandle
  // call on this table or when the thread ends.
  rootRegistration_ = {};
  storeRegistration_ = {};
  initialised_ = false;
}

}  // namespace korvel::addin
