// SPDX-License-Identifier: Apache-2.0
#pragma once
// How KorvelHost loads its add-ins: every manifest with LoadBehavior 3 (addin_manifest.h), its
// module opened, the class made through the module's DllGetClassObject, connected with
// OnConnection, and, when the host's major version is 14 or higher, its ribbon asked for and
// parsed. An add-in whose loading fails at any step is reported (AddinStatus) and left out: the
// host goes on without it. Disconnecting runs in the reverse order of loading.
//
// Modules stay loaded until the process ends (their windows, threads and log sinks may still
// reference their code while the process winds down).
//
// Thread rule: UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/host/addin_manifest.h"
#include "platform/host/application.h"
#include "platform/host/module_entry_points.h"
#include "platform/host/object_model.h"
#include "platform/host/ribbon.h"

namespace korvel::host {

struct AddinStatus {
  enum class State { kNotLoaded, kLoaded, kFailed };
  std::string progId;
  std::string name;  // the friendly name, else the ProgID
  std::string manifestPath;
  std::string modulePath;
  platform::host::RegistrationScope scope = platform::host::RegistrationScope::kUser;
  int loadBehavior = 0;
  State state = State::kNotLoaded;
  // Why it failed, or what went wrong without keeping it from loading (its ribbon).
  std::string message;
};

// One opened module and its five entry points (those it lacks are null).
class AddinModule {
 public:
  // Nothing, with the reason, when the file cannot be opened as a module.
  static std::shared_ptr<AddinModule> Open(const std::string& path, std::string& error);
  ~AddinModule();

  const std::string& path() const { return path_; }
  platform::host::DllGetClassObjectFunction getClassObject = nullptr;
  platform::host::DllCanUnloadNowFunction canUnloadNow = nullptr;
  platform::host::DllRegisterServerFunction registerServer = nullptr;
  platform::host::DllUnregisterServerFunction unregisterServer = nullptr;
  platform::host::DllInstallFunction install = nullptr;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

// --register / --unregister of KorvelHost: the module's DllInstall for the user, or its
// DllRegisterServer / DllUnregisterServer for the machine. kOk, or the failure with the reason.
platform::host::HResult RegisterModule(const std::string& path, bool install, bool machine, std::string& error);

class AddinHost {
 public:
  struct LoadedRibbon {
    std::string progId;
    platform::host::Ribbon ribbon;
    platform::host::Ref<platform::host::RibbonDispatch> dispatch;
  };

  explicit AddinHost(platform::host::Application& application);
  // Disconnects what is still connected.
  ~AddinHost();
  AddinHost(const AddinHost&) = delete;
  AddinHost& operator=(const AddinHost&) = delete;

  // Every manifest found (FindManifests); those with LoadBehavior 3 loaded.
  void LoadAll();
  // One add-in by its manifest (LoadAll's step; tests).
  const AddinStatus& Load(const platform::host::AddinManifest& manifest, platform::host::RegistrationScope scope,
                          const std::string& manifestPath = {});
  // An add-in object made in this process (tests, or an add-in built into the program),
  // connected as one loaded from its manifest would be.
  const AddinStatus& LoadObject(const platform::host::AddinManifest& manifest,
                                platform::host::Ref<platform::host::AddInExtensibility> addin);
  // OnDisconnection of every connected add-in, newest first; each released.
  void UnloadAll();

  const std::vector<AddinStatus>& statuses() const { return statuses_; }
  const std::vector<LoadedRibbon>& ribbons() const { return ribbons_; }
  bool usesRibbon() const;

 private:
  struct Connected {
    std::string progId;
    std::shared_ptr<AddinModule> module;
    platform::host::Ref<platform::host::AddInExtensibility> addin;
  };
  // The failure text of a step, or empty when the add-in connected.
  std::string Connect(const platform::host::AddinManifest& manifest, AddinStatus& status);
  std::string ConnectObject(const platform::host::AddinManifest& manifest, Connected connected, AddinStatus& status);
  AddinStatus StatusOf(const platform::host::AddinManifest& manifest, platform::host::RegistrationScope scope,
                       const std::string& manifestPath) const;
  void AskForRibbon(Connected& connected, AddinStatus& status);

  platform::host::Application& application_;
  std::vector<AddinStatus> statuses_;
  std::vector<Connected> connected_;
  std::vector<LoadedRibbon> ribbons_;
  std::vector<std::shared_ptr<AddinModule>> modules_;
};

// "0x80004005".
std::string HResultText(platform::host::HResult result);

}  // namespace korvel::host
