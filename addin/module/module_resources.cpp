// SPDX-License-Identifier: Apache-2.0
#include "addin/module/module_resources.h"

namespace korvel::addin::module {

// The type is compared as text, not by pointer, and the first match wins. The view points into the
// embedded table, so nothing is copied.
std::optional<std::string_view> FindResource(int id, std::string_view type) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const EmbeddedResource& resource = kEmbeddedResources[i];
    if (resource.id == id && type == resource.type) {
      return std::string_view(reinterpret_cast<const char*>(resource.data), resource.size);
    }
  }
  return std::nullopt;
}

}  // namespace korvel::addin::module
