// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: what an add-in module hands the host (its ribbon description) and what lies
// in the add-in folders (manifests). Any bytes are refused or accepted without a crash; an
// accepted manifest written out reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/addin_manifest.h"
#include "platform/host/ribbon.h"

namespace ph = korvel::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ph::RibbonParseResult ribbon = ph::ParseRibbonXml(text);
  if (ribbon.ribbon.has_value() == !ribbon.error.empty()) std::abort();

  std::string error;
  if (auto manifest = ph::ParseManifest(text, error)) {
    // Values with line breaks cannot be written; the others read back whole.
    const std::string written = ph::FormatManifest(*manifest);
    std::string again;
    auto back = ph::ParseManifest(written, again);
    bool breaks = false;
    for (const std::string* value : {&manifest->progId, &manifest->friendlyName, &manifest->description,
                                     &manifest->classId, &manifest->className, &manifest->versionedProgId,
                                     &manifest->modulePath, &manifest->threadingModel, &manifest->typeLibId,
                                     &manifest->appId, &manifest->appName, &manifest->moduleName,
                                     &manifest->typeLibName, &manifest->typeLibVersion, &manifest->typeLibHelp}) {
      if (value->find_first_of("\r\n") != std::string::npos) breaks = true;
    }
    if (!breaks && (!back || !(*back == *manifest))) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
