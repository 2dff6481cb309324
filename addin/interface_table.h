// SPDX-License-Identifier: Apache-2.0
#pragma once
// CGIT: the add-in's table through which every thread reaches the personal store and its
// root folder. The UI thread registers the store and the root folder it opened; any thread
// then asks for them and gets objects it may use: the registering thread the registered
// objects themselves, every other thread a handle of its own on the same store file
// (Store::OpenHandle), made at its first request and kept for that thread until the thread
// ends or the registration is revoked.
//
// Results are HRESULT-like codes: kOk, or a failure code with the reason logged at error
// level ("GetStore failed, hRes: 0x..."). A failed request leaves its out argument empty;
// callers treat that as nothing to do (settings not saved, run not started).
//
// Threads: InitGIT, the registrations and Revoke run on the UI thread; GetStore and
// GetRootFolder on any thread. The objects handed out obey the store's rule: they belong to
// the thread that asked for them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/store/store.h"

namespace korvel::addin {

using HResult = std::uint32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kErrNotInitialised = 0x800401F0;  // InitGIT has not run
inline constexpr HResult kErrInvalidArg = 0x80070057;
inline constexpr HResult kErrNotRegistered = kErrInvalidArg;  // nothing registered, or revoked

class CGIT {
 public:
  // The add-in's one table.
  static CGIT& Instance();

  CGIT();
  ~CGIT();
  CGIT(const CGIT&) = delete;
  CGIT& operator=(const CGIT&) = delete;

  // Makes the table unless it exists. Always kOk here; logs "IID_IGlobalInterfaceTable OK".
  HResult InitGIT();
  // Registers the store or the root folder of the calling thread (replacing an earlier
  // registration). kErrNotInitialised before InitGIT.
  HResult RegisterStore(const platform::store::Store& store);
  HResult RegisterRootFolder(const platform::store::Folder& root);
  // The store or root folder for the calling thread.
  HResult GetStore(std::optional<platform::store::Store>& store);
  HResult GetRootFolder(std::optional<platform::store::Folder>& root);
  // Revokes both registrations and forgets the table; handles other threads took stay
  // usable by them, but no new ones are handed out. A second call does nothing.
  void Revoke();

  bool initialised() const;

 private:
  struct Registration {
    std::uint64_t generation = 0;  // tells the threads' kept handles of this registration apart
    std::thread::id owner;
    std::optional<platform::store::Store> store;
    std::optional<platform::store::Folder> root;
  };
  // The handle for a thread other than the owner: made at the first request.
  HResult ThreadHandle(const Registration& registration, std::optional<platform::store::Store>& store,
                       std::optional<platform::store::Folder>* root);

  mutable std::mutex mutex_;
  bool initialised_ = false;
  Registration storeRegistration_;
  Registration rootRegistration_;
};

}  // namespace korvel::addin
