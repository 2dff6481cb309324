// SPDX-License-Identifier: Apache-2.0
#pragma once
// The five functions an add-in module exports by name, with C linkage, and nothing else. The
// host finds them with dlsym; the module's registration writes the manifest the host loads it
// by (addin_manifest.h).
//
//   HResult DllGetClassObject(const char* classId, const char* interfaceId, void** object);
//     the class factory (ClassFactory::kInterfaceId) of a class the module serves, referenced;
//     kErrClassNotAvailable for another class.
//   HResult DllCanUnloadNow();
//     kOk when no object of the module lives and no factory is locked, else kFalse.
//   HResult DllRegisterServer();   the manifest for the machine
//   HResult DllUnregisterServer(); removes it
//   HResult DllInstall(bool install, const char* commandLine);
//     commandLine "user" (in any letter case): for the user only; anything else (also a longer
//     text that begins with "user", and none): for the machine. install registers, and when that
//     fails unregisters again; otherwise unregisters.
//
// No function lets an exception out.
#include <string_view>

#include "platform/host/host_result.h"

namespace korvel::platform::host {

using DllGetClassObjectFunction = HResult (*)(const char* classId, const char* interfaceId, void** object);
using DllCanUnloadNowFunction = HResult (*)();
using DllRegisterServerFunction = HResult (*)();
using DllUnregisterServerFunction = HResult (*)();
using DllInstallFunction = HResult (*)(bool install, const char* commandLine);

inline constexpr std::string_view kDllGetClassObject = "DllGetClassObject";
inline constexpr std::string_view kDllCanUnloadNow = "DllCanUnloadNow";
inline constexpr std::string_view kDllRegisterServer = "DllRegisterServer";
inline constexpr std::string_view kDllUnregisterServer = "DllUnregisterServer";
inline constexpr std::string_view kDllInstall = "DllInstall";

}  // namespace korvel::platform::host
