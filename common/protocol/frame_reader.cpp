// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/frame_reader.h"

#include <algorithm>

#include "platform/base/little_endian.h"

namespace korvel::common {

namespace {

// The 5-byte head (and the bytes after a late marker): the total length.
FrameReadStatus ReadFrameHead(platform::net::Stream& stream, std::uint32_t maxTotal, std::uint32_t& total) {
  // Starts zeroed. A marker in the last place, index 4, asks for four more bytes below, so extra,
  // which is the size of the head, has room for them.
  std::uint8_t head[kFrameHeadSize] = {};
  const std::size_t got = stream.readExact(head, kFrameHeadSize);
  // Nothing at all is told apart from a partial head, so a caller can tell a peer that sent no
  // frame from one cut off in the middle.
  if (got == 0) return FrameReadStatus::kNoHead;
  if (got < kFrameHeadSize) return FrameReadStatus::kShortHead;
  const int marker = FindFrameMarker(head);
  if (marker < 0) return FrameReadStatus::kNoMarker;
  std::uint8_t extra[kFrameHeadSize] = {};
  // A marker at index 2 leaves only two bytes behind it in the head, so two more are read to
  // complete the four length bytes. At index 0 the head already holds them and the stream is not
  // touched again.
  if (marker > 0 && stream.readExact(extra, static_cast<std::size_t>(marker)) != static_cast<std::size_t>(marker)) {
    return FrameReadStatus::kShortHead;
  }
  // Written before the range check, so after kBadTotal ReadFrameStart leaves the refused number in
  // out.totalLength, while ReadFrame copies it only after kOk.
  total = AssembleFrameTotal(head, marker, extra);
  if (!IsAcceptableFrameTotal(total, maxTotal)) return FrameReadStatus::kBadTotal;
  return FrameReadStatus::kOk;
}

// A length with its top bit set comes out negative: four 0xFF bytes give -1, which ReadFrameStart
// treats as an empty part.
std::int32_t ReadInt32(const std::uint8_t* bytes) { return static_cast<std::int32_t>(platform::base::ReadUInt32(bytes)); }

}  // namespace

FrameReadStatus ReadFrame(platform::net::Stream& stream, ReceivedFrame& out, std::uint32_t maxTotal) {
  // The loop below counts from out.rest.size(), so bytes left from an earlier frame would be taken
  // for part of this one.
  out = ReceivedFrame{};
  std::uint32_t total = 0;
  if (const FrameReadStatus head = ReadFrameHead(stream, maxTotal, total); head != FrameReadStatus::kOk) return head;
  out.totalLength = total;
  // Grows while bytes arrive, so an announced size costs memory only once it is sent.
  const std::size_t restSize = total - kFrameHeadSize;
  constexpr std::size_t kChunk = 1024 * 1024;
  while (out.rest.size() < restSize) {
    const std::size_t have = out.rest.size();
    const std::size_t want = std::min(kChunk, restSize - have);
    out.rest.resize(have + want);
    const std::size_t read = stream.readExact(out.rest.data() + have, want);
    // Cut back to what arrived, so after kShortFrame rest holds the received bytes and no zero
    // padding.
    out.rest.resize(have + read);
    if (read < want) return FrameReadStatus::kShortFrame;
  }
  return FrameReadStatus::kOk;
}

FrameReadStatus ReadFrameStart(platform::net::Stream& stream, FrameStart& out, std::uint32_t maxTotal,
                               std::size_t maxHeader) {
  out = FrameStart{};
  if (const FrameReadStatus head = ReadFrameHead(stream, maxTotal, out.totalLength); head != FrameReadStatus::kOk) {
    return head;
  }
  // What the frame holds after its head: the header length, the header, the data length and
  // the data, in that order (frame_packet.h).
  std::size_t left = out.totalLength - kFrameHeadSize;
  std::uint8_t field[4];
  if (stream.readExact(field, sizeof field) != sizeof field) return FrameReadStatus::kShortFrame;
  left -= sizeof field;
  const std::int32_t headerLength = ReadInt32(field);
  const std::size_t headerSize = headerLength > 0 ? static_cast<std::size_t>(headerLength) : 0;
  // The 4-byte data length must still fit behind the header. With a total of 20, left is 11 here:
  // a header of 7 passes and one of 8 does not. The result is still kOk, because the stream is
  // intact and the caller can skip unread bytes to reach the next line.
  if (headerSize > maxHeader || headerSize + sizeof field > left) {
    out.partsFit = false;
    out.unread = left;
    return FrameReadStatus::kOk;
  }
  out.headerText.resize(headerSize);
  if (stream.readExact(out.headerText.data(), headerSize) != headerSize) return FrameReadStatus::kShortFrame;
  left -= headerSize;
  if (stream.readExact(field, sizeof field) != sizeof field) return FrameReadStatus::kShortFrame;
  left -= sizeof field;
  const std::int32_t dataLength = ReadInt32(field);
  const std::size_t dataSize = dataLength > 0 ? static_cast<std::size_t>(dataLength) : 0;
  if (dataSize > left) {
    out.partsFit = false;
    out.unread = left;
    return FrameReadStatus::kOk;
  }
  out.dataBytes = dataSize;
  // With a total of 20, a header of 5 and data of 1, left is 2 and unread is 1. The caller has to
  // consume dataBytes and then unread before it reads another line.
  out.unread = left - dataSize;
  return FrameReadStatus::kOk;
}

bool SkipStreamBytes(platform::net::Stream& stream, std::size_t count) {
  std::uint8_t buffer[16 * 1024];
  while (count > 0) {
    // A read may return less than asked, so the loop subtracts what came. The min() keeps it from
    // taking bytes that belong to whatever follows.
    const std::size_t got = stream.read(buffer, std::min(count, sizeof buffer));
    if (got == 0) return false;
    count -= got;
  }
  return true;
}

const char* FrameReadStatusText(FrameReadStatus status) {
  switch (status) {
    case FrameReadStatus::kOk: return "frame received";
    case FrameReadStatus::kNoHead: return "no frame arrived";
    case FrameReadStatus::kShortHead: return "the frame head is incomplete";
    case FrameReadStatus::kNoMarker: return "the frame head has no marker";
    case FrameReadStatus::kBadTotal: return "the frame length is out of range";
    case FrameReadStatus::kShortFrame: return "the frame ended early";
  }
  return "unreadable frame";
}

}  // namespace korvel::common
