// SPDX-License-Identifier: Apache-2.0
#pragma once
// The calls the console's HTML pages make back into the console: a link
// "korvel:window.external.<Method>(<integer>)" names one of seven methods with one 32-bit
// integer. The parser is strict: anything else (another scheme, another method, a second
// argument, blanks, a number out of range) is no call at all and is ignored by the view.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::console {

// What the pages' calls reach; the main window implements it. UI thread only.
class ExternalTarget {
 public:
  virtual ~ExternalTarget() = default;
  virtual void SelectGroup(std::int32_t groupId) = 0;           // the group dialog
  virtual void SelectFolder(std::int32_t folderId) = 0;         // the folder dialog (or a reload)
  virtual void SelectUser(std::int32_t userId) = 0;             // the user dialog, first tab
  virtual void SelectUserFolder(std::int32_t folderId) = 0;     // select the folder, open its dialog
  virtual void SelectSetting(std::int32_t page) = 0;            // the settings sheet at a page
  virtual void SelectUserFolderView(std::int32_t folderId) = 0; // select the folder, show its page
  virtual void SelectUserAccess(std::int32_t userId) = 0;       // the user dialog, Access tab
};

struct ExternalMethod {
  std::string_view name;
  void (ExternalTarget::*call)(std::int32_t);
};

inline constexpr std::array<ExternalMethod, 7> kExternalMethods{{
    {"SelectGroup", &ExternalTarget::SelectGroup},
    {"SelectFolder", &ExternalTarget::SelectFolder},
    {"SelectUser", &ExternalTarget::SelectUser},
    {"SelectUserFolder", &ExternalTarget::SelectUserFolder},
    {"SelectSetting", &ExternalTarget::SelectSetting},
    {"SelectUserFolderView", &ExternalTarget::SelectUserFolderView},
    {"SelectUserAccess", &ExternalTarget::SelectUserAccess},
}};

struct ExternalCall {
  const ExternalMethod* method = nullptr;
  std::int32_t argument = 0;
};

inline constexpr std::string_view kExternalScheme = "korvel:";

// The link a page puts on an element for a call; method must be one of the table's names.
std::string ExternalLink(std::string_view method, std::int64_t argument);

// The call a link names, or nothing.
std::optional<ExternalCall> ParseExternalLink(std::string_view link);

// Runs the call the link names on the target; false (and nothing done) when it names none.
bool DispatchExternalLink(std::string_view link, ExternalTarget& target);

}  // namespace korvel::console
