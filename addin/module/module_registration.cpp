// SPDX-License-Identifier: Apache-2.0
#include "addin/module/module_registration.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/base/name_compare.h"

namespace korvel::addin::module {

namespace ph = platform::host;

// Registers the add-in with the host by writing one manifest, and removes it again. Install
// derives the scope from the command line and calls Register or Unregister; Register fills the
// manifest from the header's constants and the module's path. Both report the host's error text on
// standard error and return its code.
ph::AddinManifest KorvelManifest(const std::string& modulePath) {
  ph::AddinManifest m;
  m.progId = std::string(kProgId);
  m.friendlyName = std::string(kFriendlyName);
  m.description = std::string(kFriendlyName);
  m.loadBehavior = ph::kLoadAtStartup;
  m.commandLineSafe = 0;
  m.classId = std::string(kClassId);
  m.className = std::string(kClassName);
  m.versionedProgId = std::string(kVersionedProgId);
  m.programmable = true;
  m.modulePath = modulePath;
  m.threadingModel = "Apartment";
  m.typeLibId = std::string(kTypeLibId);
  m.appId = std::string(kAppId);
  m.appName = std::string(kAppName);
  // The part after the last slash: "/opt/addin/libKorvelOLAddin.so" gives "libKorvelOLAddin.so",
  // and a path without a slash is taken whole.
  const auto slash = modulePath.find_last_of('/');
  m.moduleName = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
  m.typeLibName = std::string(kTypeLibName);
  m.typeLibVersion = std::string(kTypeLibVersion);
  m.typeLibHelp = std::string(kTypeLibHelp);
  return m;
}

std::string ThisModulePath() {
  Dl_info info{};
  // dladdr finds the loaded file that contains this very function; 0 means that none was found,
  // and the path is then empty.
  if (::dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) == 0 || !info.dli_fname) return {};
  char resolved[4096];
  if (::realpath(info.dli_fname, resolved)) return resolved;
  // When the path cannot be resolved, the loader's name is returned as it is. It may be relative,
  // which Register refuses.
  return info.dli_fname;
}

ph::RegistrationScope ScopeOfCommandLine(const char* commandLine) {
  // The whole text must match: "USER" selects the user, "users" the machine.
  if (commandLine && platform::base::NamesEqual(commandLine, "user")) return ph::RegistrationScope::kUser;
  return ph::RegistrationScope::kMachine;
}

ph::HResult Register(ph::RegistrationScope scope, const std::string& modulePath) {
  if (modulePath.empty() || modulePath.front() != '/') {
    std::fprintf(stderr, "KORVELOLAddin: the module's own path is not known; it is not registered.\n");
    return ph::kErrCannotRegister;
  }
  std::string error;
  const ph::HResult result = ph::WriteManifest(scope, KorvelManifest(modulePath), error);
  if (ph::Failed(result)) std::fprintf(stderr, "KORVELOLAddin: the registration failed: %s\n", error.c_str());
  return result;
}

ph::HResult Unregister(ph::RegistrationScope scope) {
  std::string error;
  const ph::HResult result = ph::RemoveManifest(scope, kProgId, error);
  if (ph::Failed(result)) std::fprintf(stderr, "KORVELOLAddin: the registration stays: %s\n", error.c_str());
  return result;
}

ph::HResult Install(bool install, const char* commandLine, const std::string& modulePath) {
  const ph::RegistrationScope scope = ScopeOfCommandLine(commandLine);
  if (!install) return Unregister(scope);
  const ph::HResult result = Register(scope, modulePath);
  // Clears away what a failed registration may have left. The caller still gets the registration's
  // code, not the removal's.
  if (ph::Failed(result)) Unregister(scope);
  return result;
}

}  // namespace korvel::addin::module
