// SPDX-License-Identifier: Apache-2.0
#include <limits>

#include "platform/base/name_compare.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

// Derives an item's column values from its property map. ColumnsOf reads times and flags through
// TimeProperty and BoolProperty, which treat a missing value or one of an unexpected type as
// absent or false, then fills gaps in the start and end keys.
std::optional<std::int64_t> TimeProperty(const MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return std::nullopt;
  if (auto* t = std::get_if<base::SystemTime>(&it->second)) return ToUnixMs(*t);
  return std::nullopt;
}

}  // namespace

bool BoolProperty(const MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return false;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  if (auto* s = std::get_if<std::int16_t>(&it->second)) return *s != 0;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i != 0;
  return false;
}

ItemColumns ColumnsOf(const MessageContent& content) {
  ItemColumns columns;
  if (auto it = content.properties.find(kTagSubject); it != content.properties.end())
    if (auto* text = std::get_if<std::string>(&it->second)) columns.subject = *text;
  columns.subjectKey = base::FoldName(columns.subject);
  columns.start = TimeProperty(content, kTagStartDate);
  columns.end = TimeProperty(content, kTagEndDate);
  // An item with only an end uses it as its start key; the key stays empty only when both times
  // are missing.
  columns.startKey = columns.start ? columns.start : columns.end;
  if (BoolProperty(content, kTagIsRecurring)) {
    auto seriesEnd = TimeProperty(content, kTagRecurrenceEnd);
    // A series without an end date gets the largest value, so it counts as ending after any date
    // it is compared with.
    columns.endKey = seriesEnd ? seriesEnd : std::numeric_limits<std::int64_t>::max();
  } else {
    // For a single item the end key falls back to the start, the mirror of the start key.
    columns.endKey = columns.end ? columns.end : columns.start;
  }
  return columns;
}

}  // namespace korvel::platform::store
