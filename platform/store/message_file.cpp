// SPDX-License-Identifier: Apache-2.0
#include "platform/store/message_file.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "platform/base/little_endian.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store_error.h"

namespace korvel::platform::store {
namespace {

// The 0x1A and CR LF bytes make a copy that changed line ends or stopped at a DOS end-of-file
// mark fail the magic test at once.
constexpr std::array<std::uint8_t, 8> kMagic = {'K', 'V', 'M', 'S', 'G', 0x0D, 0x0A, 0x1A};

// zlib takes the length as a uInt, so larger input goes in pieces of at most 1 GiB, each
// continuing the last sum; 2.5 GiB takes three calls.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::string MessageClassOfType(std::int32_t itemType) {
  static const char* const kClasses[] = {"IPM.Note",     "IPM.Appointment", "IPM.Contact", "IPM.Task",
                                         "IPM.Activity", "IPM.StickyNote",  "IPM.Post",    "IPM.DistList"};
  // Types outside the table give an empty string, which ItemCollection::Add takes as unknown.
  if (itemType < 0 || itemType > 7) return {};
  return kClasses[itemType];
}

// The order of fields here is the file format: DecodeMessageFile reads them back in the same
// sequence, so a change must be made in both.
Bytes EncodeMessageFile(const MessageContent& content) {
  ByteWriter out;
  out.Raw(kMagic.data(), kMagic.size());
  out.U16(kMessageFileVersion);
  out.U16(0);
  out.U32(static_cast<std::uint32_t>(content.itemType));
  out.Sized(content.messageClass);
  out.U32(static_cast<std::uint32_t>(content.properties.size()));
  for (const auto& [tag, value] : content.properties) {
    out.U32(tag);
    WriteValue(out, value);
  }
  out.Sized(content.body);
  out.U32(static_cast<std::uint32_t>(content.attachments.size()));
  for (const auto& attachment : content.attachments) {
    out.Sized(attachment.fileName);
    out.Sized(attachment.data);
  }
  // Written last, because the sum covers every byte before it, magic included.
  out.U32(Crc32(out.bytes().data(), out.bytes().size()));
  return out.take();
}

// Magic, length and check sum are tested before any field is parsed, so accidental damage is
// reported as such and not as an odd field error.
MessageContent DecodeMessageFile(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size, "message file");
  // Guarantees the eight bytes that memcmp reads.
  in.Need(kMagic.size());
  if (std::memcmp(data, kMagic.data(), kMagic.size()) != 0) in.Fail("not a message file");
  // Eight bytes of magic, four of version and reserved field and four of check sum make 16 the
  // minimum; this also keeps the size subtractions below from wrapping.
  if (size < kMagic.size() + 8) in.Fail("file too short");
  std::size_t bodySize = size - 4;
  if (base::ReadUInt32(data + bodySize) != Crc32(data, bodySize)) in.Fail("check sum does not match; the file is damaged");

  ByteReader body(data + kMagic.size(), bodySize - kMagic.size(), "message file");
  std::uint16_t version = body.U16();
  if (version == 0 || version > kMessageFileVersion)
    body.Fail("version " + std::to_string(version) + " is not supported");
  body.U16();  // reserved
  MessageContent content;
  content.itemType = static_cast<std::int32_t>(body.U32());
  // A stored value of 2^31 or more becomes negative in the cast and is refused here too.
  if (content.itemType < 0 || content.itemType > 7) body.Fail("unknown item type");
  content.messageClass = body.SizedText();
  std::uint32_t count = body.U32();
  // Nothing is allocated from the count itself; each round consumes at least a four-byte tag, so
  // the input limits the loop.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t tag = body.U32();
    Value value = ReadValue(body);
    // emplace keeps the first value and reports a repeated tag, which makes the file invalid.
    if (!content.properties.emplace(tag, std::move(value)).second) body.Fail("property repeated");
  }
  content.body = body.SizedText();
  count = body.U32();
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each attachment takes at least its two length fields; this bounds the loop by the input.
    body.Need(8);
    Attachment attachment;
    attachment.fileName = body.SizedText();
    attachment.data = body.SizedBytes();
    content.attachments.push_back(std::move(attachment));
  }
  // The fields must end exactly where the check sum starts.
  if (body.remaining() != 0) body.Fail("bytes after the last attachment");
  return content;
}

}  // namespace korvel::platform::store
