// SPDX-License-Identifier: Apache-2.0
// The five functions libKorvelOLAddin.so exports (platform/host/module_entry_points.h); the
// linker's version script (exports.map) exports them and nothing else.
#include "addin/module/addin_module.h"
#include "addin/module/module_registration.h"
#include "platform/host/module_entry_points.h"

namespace {

namespace ph = korvel::platform::host;
using korvel::addin::module::CKORVELOLAddinModule;

// Forwards the module's exported C functions to the module object and the registration code. Calls
// that may throw go through Guarded, which turns any exception into kErrFail so that none crosses
// the C boundary into the host.
template <typename Call>
ph::HResult Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return ph::kErrFail;
  }
}

}  // namespace

extern "C" {

// Needs no guard, as it only compares an atomic counter.
__attribute__((visibility("default"))) ph::HResult DllCanUnloadNow() {
  return CKORVELOLAddinModule::Instance().CanUnloadNow();
}

__attribute__((visibility("default"))) ph::HResult DllGetClassObject(const char* classId, const char* interfaceId,
                                                                     void** object) {
  // The ids become string_views in the call below, which must not be built from null. A null
  // object is left to GetClassObject, which answers kErrPointer.
  if (!classId || !interfaceId) return ph::kErrInvalidArg;
  return Guarded([&] { return CKORVELOLAddinModule::Instance().GetClassObject(classId, interfaceId, object); });
}

__attribute__((visibility("default"))) ph::HResult DllRegisterServer() {
  return Guarded([] {
    return korvel::addin::module::Register(ph::RegistrationScope::kMachine, korvel::addin::module::ThisModulePath());
  });
}

__attribute__((visibility("default"))) ph::HResult DllUnregisterServer() {
  return Guarded([] { return korvel::addin::module::Unregister(ph::RegistrationScope::kMachine); });
}

// A null command line is allowed and means the machine scope, the one DllRegisterServer always
// uses.
__attribute__((visibility("default"))) ph::HResult DllInstall(bool install, const char* commandLine) {
  return Guarded(
      [&] { return korvel::addin::module::Install(install, commandLine, korvel::addin::module::ThisModulePath()); });
}

}  // extern "C"
