// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the profile-file reader. Any text parses; writing it out and reading that
// again gives the same values; a value set can be read back, also after a rewrite.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/profile_file.h"

using korvel::common::ProfileFile;

namespace {

// Section names as the text writes them: "[name]" at the start of a line.
std::vector<std::string> SectionNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size() && names.size() < 16) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.size() > 2 && line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close != std::string_view::npos) names.emplace_back(line.substr(1, close - 1));
    }
    start = end + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ProfileFile file("");
  file.Parse(text);
  const std::string written = file.Text();

  // The text may change (line ends are made uniform), the values may not.
  ProfileFile again("");
  again.Parse(written);

  std::vector<std::string> sections = SectionNames(text);
  sections.emplace_back("ServerLimits");
  for (const std::string& section : sections) {
    const auto entries = file.Entries(section);
    if (entries != again.Entries(section)) std::abort();
    for (const auto& [key, value] : entries) {
      if (file.Get(section, key) != again.Get(section, key)) std::abort();
      (void)file.GetInt(section, key, -7);
    }
  }

  // A plain value set under a plain key of a plain section reads back as set.
  std::vector<std::string> plain{"FuzzSection"};
  for (const std::string& name : sections) {
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
                             std::string::npos) {
      plain.push_back(name);
    }
  }
  for (const std::string& name : plain) {
    ProfileFile changed("");
    changed.Parse(text);
    changed.Set(name, "FuzzKey", "fuzz value 42");
    if (changed.Get(name, "FuzzKey") != std::optional<std::string>("fuzz value 42")) std::abort();
    ProfileFile reread("");
    reread.Parse(changed.Text());
    if (reread.Get(name, "FuzzKey") != std::optional<std::string>("fuzz value 42")) std::abort();
  }
  return 0;
}
