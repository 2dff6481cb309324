// SPDX-License-Identifier: Apache-2.0
#pragma once
// CKORVELOLAddinModule: the module's one object. It counts what keeps the module loaded (live
// add-in objects, locked class factories), hands out the class factory of COutlookAddin, and
// is what the five entry points (entry_points.cpp) call.
//
// Threads: the lock count is atomic; everything else runs on the host's UI thread.
#include <atomic>
#include <string_view>

#include "platform/host/host_result.h"

namespace korvel::addin::module {

class CKORVELOLAddinModule {
 public:
  static CKORVELOLAddinModule& Instance();

  void Lock() { ++locks_; }
  void Unlock() { --locks_; }
  long LockCount() const { return locks_; }

  // kOk when nothing keeps the module loaded, else kFalse.
  platform::host::HResult CanUnloadNow() const;
  // The class factory of COutlookAddin for its class id (ClassFactory or Unknown asked for),
  // referenced; kErrClassNotAvailable for another class, kErrNoInterface for another interface.
  platform::host::HResult GetClassObject(std::string_view classId, std::string_view interfaceId, void** object);

 private:
  std::atomic<long> locks_{0};
};

}  // namespace korvel::addin::module
