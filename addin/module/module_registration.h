// SPDX-License-Identifier: Apache-2.0
#pragma once
// The registration of libKorvelOLAddin.so: the values of its class, its AppID, its type library
// and its add-in entry, written as one manifest for KorvelHost (platform/host/addin_manifest.h)
// per user or per machine, and removed again.
#include <string>
#include <string_view>

#include "platform/host/addin_manifest.h"
#include "platform/host/host_result.h"

namespace korvel::addin::module {

inline constexpr std::string_view kClassId = "{5D9BAD17-8217-4990-BA3D-A06D44419F72}";
inline constexpr std::string_view kProgId = "KORVELOLAddin.OutlookAddin";
inline constexpr std::string_view kVersionedProgId = "KORVELOLAddin.OutlookAddin.1";
inline constexpr std::string_view kClassName = "OutlookAddin Class";
inline constexpr std::string_view kAppId = "{AE2C2CDB-5E31-449C-89DE-4A1981EF127A}";
inline constexpr std::string_view kAppName = "KORVELOLAddin";
inline constexpr std::string_view kTypeLibId = "{44558183-7D46-482F-9632-17719D5967A7}";
inline constexpr std::string_view kTypeLibName = "KORVELOLAddinLib";
inline constexpr std::string_view kTypeLibVersion = "1.0";
inline constexpr std::string_view kTypeLibHelp = "KORVELOLAddin 1.0 TypeLib";
inline constexpr std::string_view kFriendlyName = "Korvel KorvelHost Addin";

// The manifest for the module at that path.
platform::host::AddinManifest KorvelManifest(const std::string& modulePath);

// The path of the module this code is in (the shared library, or the program in tests).
std::string ThisModulePath();

// DllInstall's scope: "user" in any letter case is the user; anything else, a longer text that
// begins with those letters included, and none, the machine.
platform::host::RegistrationScope ScopeOfCommandLine(const char* commandLine);

// Writes or removes the manifest of the module at modulePath; the reason of a failure is
// written to standard error.
platform::host::HResult Register(platform::host::RegistrationScope scope, const std::string& modulePath);
platform::host::HResult Unregister(platform::host::RegistrationScope scope);
// DllInstall: install registers and, when that fails, unregisters again; otherwise unregisters.
platform::host::HResult Install(bool install, const char* commandLine, const std::string& modulePath);

}  // namespace korvel::addin::module
