// SPDX-License-Identifier: Apache-2.0
#include "host/addin_loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace korvel::host {
namespace {

namespace ph = platform::host;

// Loads add-in modules as shared libraries, registers them, and runs the add-ins inside the host
// application. LoadAll passes each readable manifest to Load, which goes through Connect (module,
// class factory, object) to ConnectObject (start, ribbon). Connect and ConnectObject return an
// empty string for success and otherwise the failure text, which ends up in the add-in's status.
// UnloadAll takes the connected add-ins down again.
template <typename Function>
Function Symbol(void* handle, std::string_view name) {
  // dlsym needs a terminated string, which a string_view does not promise, hence the copy.
  return reinterpret_cast<Function>(::dlsym(handle, std::string(name).c_str()));
}

}  // namespace

// Pads to eight hex digits, so 5 becomes 0x00000005; the ten characters and the terminator fit the
// buffer.
std::string HResultText(ph::HResult result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// Only absolute paths are taken, because dlopen looks up a bare name such as "addin.so" in the
// library search path and could open another file.
std::shared_ptr<AddinModule> AddinModule::Open(const std::string& path, std::string& error) {
  if (path.empty() || path.front() != '/') {
    error = "the module path \"" + path + "\" is not absolute";
    return nullptr;
  }
  // RTLD_NOW makes a missing function fail here instead of in the middle of a later call;
  // RTLD_LOCAL keeps the module's symbols from satisfying those of modules loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its text when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    error = why ? why : "the module cannot be opened";
    return nullptr;
  }
  auto module = std::shared_ptr<AddinModule>(new AddinModule);
  module->path_ = path;
  module->handle_ = handle;
  // A missing export leaves its pointer null and Open still succeeds; each caller tests the
  // function it needs before calling it.
  module->getClassObject = Symbol<ph::DllGetClassObjectFunction>(handle, ph::kDllGetClassObject);
  module->canUnloadNow = Symbol<ph::DllCanUnloadNowFunction>(handle, ph::kDllCanUnloadNow);
  module->registerServer = Symbol<ph::DllRegisterServerFunction>(handle, ph::kDllRegisterServer);
  module->unregisterServer = Symbol<ph::DllUnregisterServerFunction>(handle, ph::kDllUnregisterServer);
  module->install = Symbol<ph::DllInstallFunction>(handle, ph::kDllInstall);
  return module;
}

// The module stays mapped: see the header.
AddinModule::~AddinModule() = default;

// A machine-wide change uses the module's register or unregister export; a per-user one uses its
// install export for both directions, with install as the flag and "user" as the argument. On
// success error is left as it was.
ph::HResult RegisterModule(const std::string& path, bool install, bool machine, std::string& error) {
  auto module = AddinModule::Open(path, error);
  if (!module) return ph::kErrFail;
  ph::HResult result = ph::kErrFail;
  if (machine) {
    auto function = install ? module->registerServer : module->unregisterServer;
    if (!function) {
      error = std::string("the module does not export ") +
              std::string(install ? ph::kDllRegisterServer : ph::kDllUnregisterServer);
      return ph::kErrFail;
    }
    result = function();
  } else {
    if (!module->install) {
      error = "the module does not export " + std::string(ph::kDllInstall);
      return ph::kErrFail;
    }
    result = module->install(install, "user");
  }
  if (ph::Failed(result)) error = "the module's registration failed with " + HResultText(result);
  return result;
}

AddinHost::AddinHost(ph::Application& application) : application_(application) {}

AddinHost::~AddinHost() { UnloadAll(); }

// A version without a readable major number counts as having no ribbon, just as 13 does; 14 is the
// first that has one.
bool AddinHost::usesRibbon() const {
  const auto major = ph::MajorVersion(application_.Version());
  return major && *major >= 14;
}

void AddinHost::LoadAll() {
  for (const ph::FoundManifest& found : ph::FindManifests()) {
    // An unreadable manifest still gets a status entry, so the failure can be seen, and the
    // remaining manifests are loaded.
    if (!found.manifest) {
      AddinStatus status;
      status.manifestPath = found.path;
      status.scope = found.scope;
      status.state = AddinStatus::State::kFailed;
      status.message = found.error;
      statuses_.push_back(std::move(status));
      continue;
    }
    Load(*found.manifest, found.scope, found.path);
  }
}

AddinStatus AddinHost::StatusOf(const ph::AddinManifest& manifest, ph::RegistrationScope scope,
                                const std::string& manifestPath) const {
  AddinStatus status;
  status.progId = manifest.progId;
  status.name = manifest.friendlyName.empty() ? manifest.progId : manifest.friendlyName;
  status.manifestPath = manifestPath;
  status.modulePath = manifest.modulePath;
  status.scope = scope;
  status.loadBehavior = manifest.loadBehavior;
  return status;
}

const AddinStatus& AddinHost::Load(const ph::AddinManifest& manifest, ph::RegistrationScope scope,
                                   const std::string& manifestPath) {
  AddinStatus status = StatusOf(manifest, scope, manifestPath);
  // Any other load behavior is only listed: the status keeps its default state and nothing is
  // opened.
  if (manifest.loadBehavior == ph::kLoadAtStartup) {
    const std::string failure = Connect(manifest, status);
    status.state = failure.empty() ? AddinStatus::State::kLoaded : AddinStatus::State::kFailed;
    // Written only on failure, because a loaded add-in may already carry a message from
    // AskForRibbon about its refused ribbon.
    if (!failure.empty()) status.message = failure;
  }
  statuses_.push_back(std::move(status));
  return statuses_.back();
}

// Connects an object the caller already made, so there is no module and no manifest path, and the
// manifest's load behavior is recorded but not consulted.
const AddinStatus& AddinHost::LoadObject(const ph::AddinManifest& manifest, ph::Ref<ph::AddInExtensibility> addin) {
  AddinStatus status = StatusOf(manifest, ph::RegistrationScope::kUser, {});
  const std::string failure = ConnectObject(manifest, Connected{manifest.progId, nullptr, std::move(addin)}, status);
  status.state = failure.empty() ? AddinStatus::State::kLoaded : AddinStatus::State::kFailed;
  if (!failure.empty()) status.message = failure;
  statuses_.push_back(std::move(status));
  return statuses_.back();
}

std::string AddinHost::Connect(const ph::AddinManifest& manifest, AddinStatus& status) {
  std::string error;
  std::shared_ptr<AddinModule> module;
  // Add-ins whose manifests name the same path share one open module. It stays in modules_ even
  // when a later step here fails.
  for (const auto& open : modules_) {
    if (open->path() == manifest.modulePath) module = open;
  }
  if (!module) {
    module = AddinModule::Open(manifest.modulePath, error);
    if (!module) return "The module " + manifest.modulePath + " cannot be loaded: " + error;
    modules_.push_back(module);
  }
  if (!module->getClassObject) return "The module does not export " + std::string(ph::kDllGetClassObject) + ".";
  try {
    ph::Ref<ph::ClassFactory> factory;
    const ph::HResult got = module->getClassObject(manifest.classId.c_str(),
                                                   std::string(ph::ClassFactory::kInterfaceId).c_str(), factory.Out());
    // A success code with no object counts as a failure too, as it does for CreateInstance below.
    if (ph::Failed(got) || !factory) return "The module does not make the class " + manifest.classId + " (" + HResultText(got) + ").";
    Connected connected{manifest.progId, module, {}};
    const ph::HResult made = factory->CreateInstance(nullptr, ph::AddInExtensibility::kInterfaceId, connected.addin.Out());
    if (ph::Failed(made) || !connected.addin) return "The add-in could not be made (" + HResultText(made) + ").";
    return ConnectObject(manifest, std::move(connected), status);
  } catch (const std::exception& e) {
    return std::string("The add-in failed while it started: ") + e.what();
  } catch (...) {
    return "The add-in failed while it started.";
  }
}

std::string AddinHost::ConnectObject(const ph::AddinManifest& manifest, Connected connected, AddinStatus& status) {
  if (!connected.addin) return "There is no add-in object.";
  try {
    std::vector<std::string> custom;
    const ph::HResult result = connected.addin->OnConnection(
        &application_, ph::ConnectMode::kStartup, ph::AddInInstance{manifest.progId, manifest.description}, custom);
    // An add-in that reports failure never enters connected_, so UnloadAll does not send it
    // OnDisconnection.
    if (ph::Failed(result)) return "The add-in did not start (" + HResultText(result) + ").";
    // Comes after a successful start and before the move below, which empties connected.
    if (usesRibbon()) AskForRibbon(connected, status);
    connected_.push_back(std::move(connected));
  } catch (const std::exception& e) {
    return std::string("The add-in failed while it started: ") + e.what();
  } catch (...) {
    return "The add-in failed while it started.";
  }
  return {};
}

// Having no ribbon is no error: a missing interface, a failed call or empty XML returns silently.
// Refused XML or a missing dispatch interface leaves a message, but the add-in still counts as
// loaded.
void AddinHost::AskForRibbon(Connected& connected, AddinStatus& status) {
  auto extensibility = connected.addin.Query<ph::RibbonExtensibility>();
  if (!extensibility) return;
  std::string xml;
  const ph::HResult got = extensibility->GetCustomUI(ph::kExplorerRibbonId, &xml);
  if (ph::Failed(got) || xml.empty()) return;
  ph::RibbonParseResult parsed = ph::ParseRibbonXml(xml);
  if (!parsed.ribbon) {
    status.message = "Its ribbon was refused: " + parsed.error;
    return;
  }
  auto dispatch = connected.addin.Query<ph::RibbonDispatch>();
  if (!dispatch) {
    status.message = "Its ribbon was refused: the add-in takes no ribbon actions.";
    return;
  }
  ribbons_.push_back({connected.progId, std::move(*parsed.ribbon), std::move(dispatch)});
}

void AddinHost::UnloadAll() {
  // Each ribbon holds its own reference to an add-in's dispatch interface, so these go before the
  // add-ins are told to stop.
  ribbons_.clear();
  while (!connected_.empty()) {
    // Add-ins stop in reverse order of connection: A, B, C end as C, B, A. Each leaves the list
    // before it is called, so a throwing one is not tried again and a second UnloadAll finds
    // nothing to do.
    Connected last = std::move(connected_.back());
    connected_.pop_back();
    try {
      std::vector<std::string> custom;
      last.addin->OnDisconnection(ph::DisconnectMode::kHostShutdown, custom);
    } catch (...) {
      // An add-in's failure while it stops does not keep the others from stopping.
    }
    // Releases the object while last still holds its module.
    last.addin.Reset();
  }
}

}  // namespace korvel::host
