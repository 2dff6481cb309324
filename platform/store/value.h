// SPDX-License-Identifier: Apache-2.0
#pragma once
// Property values and property names of the personal store.
//
// A property is addressed by the DASL name of its tag: the property-tag namespace followed by
// the tag as "0x" and eight hexadecimal digits. The value's own type is kept as put; the type
// bits of the tag are not enforced (values of one tag have been stored under other types).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/clock.h"

namespace korvel::platform::store {

using Bytes = std::vector<std::uint8_t>;

// An explicit null; reads of absent properties give it.
struct NullValue {
  bool operator==(const NullValue&) const = default;
};

// monostate is the empty value: putting it (or a null) removes the property.
// Times are kept to the millisecond (a put rounds down).
using Value = std::variant<std::monostate, NullValue, bool, std::int16_t, std::int32_t, double,
                           base::SystemTime, std::string, Bytes>;

inline bool IsAbsent(const Value& v) {
  return std::holds_alternative<std::monostate>(v) || std::holds_alternative<NullValue>(v);
}

inline constexpr std::string_view kPropTagNamespace = "http://schemas.microsoft.com/mapi/proptag/";

// "<namespace>0x79030102" for a tag.
std::string DaslName(std::uint32_t tag);
// The tag of a DASL name (namespace compared without regard to case, hexadecimal digits in
// either case), or nothing when the name is not of that form.
std::optional<std::uint32_t> ParseDaslName(std::string_view name);

// Well-known tags the store itself reads.
inline constexpr std::uint32_t kTagSubject = 0x0037001F;
inline constexpr std::uint32_t kTagMessageFlags = 0x0E070003;  // bit 0: read
inline constexpr std::uint32_t kTagStartDate = 0x00600040;
inline constexpr std::uint32_t kTagEndDate = 0x00610040;
inline constexpr std::uint32_t kTagSubfolders = 0x360A000B;    // computed on folders, read only
// Tags of this store's own range.
inline constexpr std::uint32_t kTagReminderSet = 0x7F01000B;
inline constexpr std::uint32_t kTagIsRecurring = 0x7F02000B;
inline constexpr std::uint32_t kTagRecurrenceEnd = 0x7F030040;  // absent: the series never ends

inline constexpr std::int32_t kMessageFlagRead = 0x1;

}  // namespace korvel::platform::store
