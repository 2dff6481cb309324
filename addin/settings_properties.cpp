// SPDX-License-Identifier: Apache-2.0
#include "addin/settings_properties.h"

#include <glog/logging.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "addin/addin_config.h"
#include "addin/user_password.h"
#include "common/sql_text.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;
namespace tag = settings_tag;

// Moves the add-in's settings between an AddinSettings object and properties of the store's root
// folder. One table pairs each property tag with a member pointer, and the reader and the writer
// both walk it, so a plain new setting needs only one more row. Reading sorts a value into absent,
// empty, convertible or unfit; absent and unfit ones leave the field as the caller had it. The
// server version and the password come after the loop, one because it has a fallback tag, the
// other because it is stored sealed.
enum class Kind { Flag, Number, Text };

// A row uses either number or text, as its kind says, and the other pointer stays null. The reader
// and the writer follow the pointer without a null test, so rows are built through the three
// helpers below, which keep kind and pointer in step.
struct PropertyRow {
  std::uint32_t tag;
  Kind kind;
  std::int32_t AddinSettings::*number = nullptr;
  std::string AddinSettings::*text = nullptr;
  std::int32_t emptyGives = 0;  // numbers and flags: the value of an empty property
  std::int32_t zeroBecomes = 0;  // non-zero: a read 0 becomes this and is put back
};

// Flags share the number pointer because the settings hold them as 32-bit integers too. They have
// no zeroBecomes, so a stored 0 stays 0.
constexpr PropertyRow Flag(std::uint32_t t, std::int32_t AddinSettings::*field, std::int32_t empty = 0) {
  return {t, Kind::Flag, field, nullptr, empty, 0};
}
// The empty value is applied before zeroBecomes. The row for kPort has 0 and 8088, so an empty
// property and a stored 0 both end as 8088, while an absent property leaves the field alone.
constexpr PropertyRow Number(std::uint32_t t, std::int32_t AddinSettings::*field, std::int32_t empty = 0,
                             std::int32_t zeroBecomes = 0) {
  return {t, Kind::Number, field, nullptr, empty, zeroBecomes};
}
constexpr PropertyRow Text(std::uint32_t t, std::string AddinSettings::*field) {
  return {t, Kind::Text, nullptr, field, 0, 0};
}

// The settings on the root folder, in the order they are written. The password and the
// server version have rules of their own (below).
constexpr PropertyRow kProperties[] = {
    Flag(tag::kConfigured, &AddinSettings::configured),
    Number(tag::kPort, &AddinSettings::port, 0, 8088),
    Number(tag::kSslPort, &AddinSettings::sslPort, 0, 8090),
    Text(tag::kServerGuid, &AddinSettings::serverGuid),
    Text(tag::kServerAddress, &AddinSettings::serverAddress),
    Text(tag::kUserName, &AddinSettings::userName),
    Number(tag::kMyUserId, &AddinSettings::myUserId),
    Flag(tag::kClientMaySetInterval, &AddinSettings::clientMaySetInterval),
    Number(tag::kServerInterval, &AddinSettings::serverInterval),
    Flag(tag::kLocalIntervalOn, &AddinSettings::localIntervalOn, 1),
    Number(tag::kLocalInterval, &AddinSettings::localInterval, 3),
    Flag(tag::kEmailAttachments, &AddinSettings::emailAttachmentsFlag),
    Flag(tag::kOtherAttachments, &AddinSettings::otherAttachmentsFlag),
    Number(tag::kCalendarWeeks, &AddinSettings::calendarWeeks),
    Flag(tag::kShowProgress, &AddinSettings::showProgress, 1),
    Flag(tag::kAutoHide, &AddinSettings::autoHide, 0),
    Flag(tag::kMarkUnread, &AddinSettings::markUnread, 0),
    Flag(tag::kDismissReminders, &AddinSettings::dismissReminders, 0),
    Number(tag::kOnFailureChoice, &AddinSettings::onFailureChoice),
    Text(tag::kPublicRootEntryId, &AddinSettings::publicRootEntryId),
    Text(tag::kOwnerContainerEntryId, &AddinSettings::ownerContainerEntryId),
    Flag(tag::kConflictPrompt, &AddinSettings::conflictPrompt, 1),
};

// Nothing returned means unfit: the caller then logs the tag and keeps the setting it had.
std::optional<std::int32_t> AsNumber(const store::Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<std::int16_t>(&value)) return *i;
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    // The range is tested before the cast, because converting a double that does not fit into 32
    // bits is undefined. A fraction is cut off towards zero, so 3.9 gives 3.
    if (std::isfinite(*d) && *d >= std::numeric_limits<std::int32_t>::min() &&
        *d <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(*d);
    return std::nullopt;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    const std::string text = common::TrimWhiteSpace(*s);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole trimmed text has to be one number. "8088" is taken, but "8088x" stops before its
    // end and "99999999999" is out of range, so both are unfit, as is an empty text.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return number;
  }
  return std::nullopt;
}

// Integers are accepted as decimal text, so 12 reads as "12"; a bool or a double is unfit here,
// although AsNumber takes both.
std::optional<std::string> AsText(const store::Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int16_t>(&value)) return std::to_string(*i);
  if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  return std::nullopt;
}

void WarnUnfit(std::uint32_t propertyTag) {
  LOG(WARNING) << "The setting " << store::DaslName(propertyTag)
               << " on the store's root folder has a value of another type; it is ignored";
}

// Empty and absent are kept apart: an empty number or flag gives the row's emptyGives, an absent
// one changes nothing.
bool IsEmptyValue(const store::Value& value) { return std::holds_alternative<std::monostate>(value); }
bool IsAbsentValue(const store::Value& value) { return std::holds_alternative<store::NullValue>(value); }

// The text of a property: nothing when absent or unfit, "" when empty.
std::optional<std::string> ReadText(const store::Folder& root, std::uint32_t propertyTag) {
  const store::Value value = root.Fields(store::DaslName(propertyTag));
  if (IsAbsentValue(value)) return std::nullopt;
  if (IsEmptyValue(value)) return std::string();
  std::optional<std::string> text = AsText(value);
  if (!text) WarnUnfit(propertyTag);
  return text;
}

}  // namespace

// Fields are overwritten only by what is found, so the values settings holds on entry act as the
// defaults. The root folder is not const because a replaced zero is put back into it.
PropertyReadResult ReadSettingsProperties(store::Folder& root, AddinSettings& settings) {
  PropertyReadResult result;
  for (const PropertyRow& row : kProperties) {
    if (row.kind == Kind::Text) {
      if (std::optional<std::string> text = ReadText(root, row.tag)) settings.*row.text = std::move(*text);
      continue;
    }
    const store::Value value = root.Fields(store::DaslName(row.tag));
    if (IsAbsentValue(value)) continue;
    // For kLocalInterval an empty property gives 3, while a stored 0 stays 0, since that row has
    // no zeroBecomes.
    std::optional<std::int32_t> number = IsEmptyValue(value) ? std::optional(row.emptyGives) : AsNumber(value);
    if (!number) {
      WarnUnfit(row.tag);
      continue;
    }
    if (*number == 0 && row.zeroBecomes != 0) {
      number = row.zeroBecomes;
      // Only put here, not saved: this function does not call the folder's Save.
      root.PutFields(store::DaslName(row.tag), *number);
    }
    settings.*row.number = *number;
  }

  // The version is written under one tag; stores of earlier versions may hold it under the
  // tag the reader used to read.
  if (std::optional<std::string> version = ReadText(root, tag::kServerVersion)) {
    // An empty property under this tag counts as found and gives an empty version; the old tag is
    // read only when this one is absent or unfit.
    settings.serverVersion = std::move(*version);
  } else if (std::optional<std::string> old = ReadText(root, tag::kServerVersionOld)) {
    settings.serverVersion = std::move(*old);
  }

  if (std::optional<std::string> stored = ReadText(root, tag::kPassword)) {
    OpenedPassword opened = OpenStoredPassword(*stored);
    settings.password = std::move(opened.password);
    // Assigned on success as well, so opening a password clears the mark of an earlier failure.
    settings.passwordUnreadable = opened.unreadable;
    // Only reported to the caller; the stored password is not rewritten here.
    result.passwordWasPlain = opened.wasPlain;
    if (opened.unreadable)
      LOG(ERROR) << "The stored password cannot be opened (" << opened.error << "); it must be entered again";
  }
  return result;
}

// Every row is put, changed or not. settings.passwordUnreadable is not looked at, so the caller
// has to decide through writePassword whether the stored password is replaced.
void PutSettingsProperties(store::Folder& root, const AddinSettings& settings, const std::string& sealedPassword,
                           bool writePassword) {
  for (const PropertyRow& row : kProperties) {
    const std::string name = store::DaslName(row.tag);
    switch (row.kind) {
      case Kind::Flag:
        // The cast selects the 16-bit form of the value; without it a flag would be put as a
        // 32-bit number.
        root.PutFields(name, static_cast<std::int16_t>(settings.*row.number));
        break;
      case Kind::Number:
        root.PutFields(name, settings.*row.number);
        break;
      case Kind::Text:
        root.PutFields(name, settings.*row.text);
        break;
    }
  }
  // The old tag is left untouched. The reader prefers this one, so an outdated version under the
  // old tag does not win.
  root.PutFields(store::DaslName(tag::kServerVersion), settings.serverVersion);
  if (writePassword) root.PutFields(store::DaslName(tag::kPassword), sealedPassword);
}

}  // namespace korvel::addin
