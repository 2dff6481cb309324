// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/item_payload.h"

#include <openssl/evp.h>

#include <charconv>
#include <chrono>

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Turns a store item into upload bytes that carry their own origin, and turns downloaded bytes
// back into content and that origin. ExportItem takes the digest of the message file before the
// origin property is put in, then encodes a second time with it. ImportContent takes the property
// out again, so that SentAsIs can encode what is left and compare digests. This holds only while
// equal content encodes to equal bytes.
std::string Digest(const store::Bytes& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

// "<entry id> <ms> <digest>".
std::optional<SyncOrigin> ParseOrigin(const store::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return std::nullopt;
  // "A1 1700 ff" gives first = 2 and second = 7: id "A1", time 1700, digest "ff". An empty id or a
  // missing second space is refused.
  const std::size_t first = text->find(' ');
  const std::size_t second = first == std::string::npos ? first : text->find(' ', first + 1);
  if (first == std::string::npos || first == 0 || second == std::string::npos) return std::nullopt;
  SyncOrigin origin;
  origin.entryId = text->substr(0, first);
  auto [end, error] = std::from_chars(text->data() + first + 1, text->data() + second, origin.modifiedMs);
  // from_chars stops at the first character that is no digit, so "17x0" gives no error; only the
  // check of end refuses it.
  if (error != std::errc() || end != text->data() + second) return std::nullopt;
  origin.digest = text->substr(second + 1);
  return origin;
}

}  // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed hash gives an empty string, which SentAsIs never accepts as a match.
  if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::int64_t ModifiedMs(const store::Item& item) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(item.LastModificationTime().time_since_epoch()).count();
}

store::Bytes ExportItem(const store::Folder& folder, const store::Item& item, const AddinSettings& settings) {
  store::MessageContent content = item.Content();
  // The copy goes into a new item that is never saved, so that the store's own rules for the
  // flags apply and the user's item stays as it is.
  store::Item copy = folder.Items().Add(content.itemType);
  content.properties.erase(kTagSyncOrigin);
  if (settings.SkipsAttachments(content.itemType)) content.attachments.clear();
  copy.SetContent(std::move(content));
  if (settings.markUnread) copy.SetUnRead(true);
  if (settings.dismissReminders) copy.SetReminderSet(false);
  // Read back from the copy, so that the digest covers the content as the store holds it after the
  // flags were set.
  store::MessageContent sent = copy.Content();
  const std::string digest = Digest(store::EncodeMessageFile(sent));
  sent.properties[kTagSyncOrigin] = item.EntryID() + " " + std::to_string(ModifiedMs(item)) + " " + digest;
  return store::EncodeMessageFile(sent);
}

store::MessageContent ImportContent(const std::vector<std::uint8_t>& data, std::optional<SyncOrigin>* origin) {
  store::MessageContent content = store::DecodeMessageFile(data.data(), data.size());
  auto found = content.properties.find(kTagSyncOrigin);
  if (found == content.properties.end()) {
    if (origin) origin->reset();
    return content;
  }
  if (origin) *origin = ParseOrigin(found->second);
  // Removed even when ParseOrigin could not read it; the caller then gets the content with an
  // empty origin.
  content.properties.erase(found);
  return content;
}

bool SentAsIs(const store::MessageContent& content, const SyncOrigin& origin) {
  return !origin.digest.empty() && Digest(store::EncodeMessageFile(content)) == origin.digest;
}

}  // namespace korvel::addin
