// SPDX-License-Identifier: Apache-2.0
#pragma once
// The content of one item and its message-file form (SaveAs / Import type 3). FORMAT.md
// describes the bytes. The store keeps each item's content in the same form.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/store/value.h"

namespace korvel::platform::store {

inline constexpr std::uint16_t kMessageFileVersion = 1;
// Largest message file Import reads.
inline constexpr std::uint64_t kMaxMessageFileSize = 1ull << 30;

struct Attachment {
  std::string fileName;
  Bytes data;
  bool operator==(const Attachment&) const = default;
};

struct MessageContent {
  std::int32_t itemType = 0;
  std::string messageClass;
  std::map<std::uint32_t, Value> properties;  // no empty or null values
  std::string body;
  std::vector<Attachment> attachments;
  bool operator==(const MessageContent&) const = default;
};

Bytes EncodeMessageFile(const MessageContent& content);
// Raises StoreError kErrCorruptData for anything that is not a whole, intact message file.
MessageContent DecodeMessageFile(const std::uint8_t* data, std::size_t size);

// The message class that a new item of a type gets ("IPM.Note" for 0 ...); empty outside 0..7.
std::string MessageClassOfType(std::int32_t itemType);

}  // namespace korvel::platform::store
