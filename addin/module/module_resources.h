// SPDX-License-Identifier: Apache-2.0
#pragma once
// The module's resources: the ribbon description and the faces of the command-bar buttons,
// built into the module from resources/addin/ (cmake/KorvelResources.cmake).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::addin::module {

inline constexpr int kRibbonXmlResource = 261;  // type "XML"
inline constexpr int kSettingsFace = 246;       // type "ICON"
inline constexpr int kSynchronizeFace = 247;    // type "ICON"

struct EmbeddedResource {
  int id;
  const char* type;
  const std::uint8_t* data;
  std::size_t size;
};
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

// The bytes of the resource of that id and type; nothing when the module has none.
std::optional<std::string_view> FindResource(int id, std::string_view type);

}  // namespace korvel::addin::module
