// SPDX-License-Identifier: Apache-2.0
#pragma once
// An item's bytes as they travel to and from the server: the message-file form of the store
// (platform/store/message_file.h), which the server stores and returns unchanged.
//
// Every upload carries its origin: the entry id of the local item it was made from, that
// item's modification time, and a digest of the content sent. A run that was stopped after the
// server took an upload but before the local records learnt of it finds its own upload again
// by the origin, instead of sending the item a second time (NewItem is not idempotent) or
// taking it for another user's edit. The digest tells an upload that is still as this client
// sent it from one that another client changed while it kept the property.
#include <cstdint>
#include <optional>
#include <string>

#include "addin/addin_settings.h"
#include "platform/store/store.h"

namespace korvel::addin {

// "<entry id> <modification time in ms since 1970> <digest>" of the item an upload was made
// from; the digest is the SHA-256 (hexadecimal) of the message file of the content without
// this property.
inline constexpr std::uint32_t kTagSyncOrigin = 0x7910001F;

struct SyncOrigin {
  std::string entryId;
  std::int64_t modifiedMs = 0;
  std::string digest;  // of the content as the uploader sent it
};

// The SHA-256 of the bytes in lower-case hexadecimal.
std::string Sha256Hex(const void* data, std::size_t size);

// The item's modification time in milliseconds since 1970.
std::int64_t ModifiedMs(const platform::store::Item& item);

// The bytes to upload, made from a copy of the item's content: attachments left out where the
// server's options say so, marked unread and reminders dismissed where the user's options say
// so, and the origin set. The item itself is never changed. Store failures raise StoreError.
platform::store::Bytes ExportItem(const platform::store::Folder& folder, const platform::store::Item& item,
                                  const AddinSettings& settings);

// The content of downloaded bytes, without the uploader's origin. Bytes that are not a whole
// message file raise StoreError (kErrCorruptData).
platform::store::MessageContent ImportContent(const std::vector<std::uint8_t>& data, std::optional<SyncOrigin>* origin);

// True when the content (without its origin) is still what the origin's uploader sent.
bool SentAsIs(const platform::store::MessageContent& content, const SyncOrigin& origin);

}  // namespace korvel::addin
