// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading one item frame from a stream, as both ends do: the 5-byte head read exactly, the
// marker found, the total length assembled and checked, the rest read exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/protocol/frame_packet.h"
#include "platform/net/stream.h"

namespace korvel::common {

enum class FrameReadStatus {
  kOk,
  kNoHead,      // not one byte of the head arrived (the stream's lastError() tells why)
  kShortHead,   // the head (or the bytes after a late marker) did not arrive whole
  kNoMarker,    // none of the 5 head bytes is the marker
  kBadTotal,    // the total is below 13 or above the maximum
  kShortFrame,  // the stream failed before the whole frame arrived
};

struct ReceivedFrame {
  std::uint32_t totalLength = 0;
  std::vector<std::uint8_t> rest;  // the totalLength - 5 bytes after the head
};

// Reads a frame into out. Reads never go past the frame's end, so bytes after it stay in the
// stream for the next line.
FrameReadStatus ReadFrame(platform::net::Stream& stream, ReceivedFrame& out,
                          std::uint32_t maxTotal = kDefaultMaxFrameBytes);

// The start of a frame whose data part the caller reads itself, in pieces.
struct FrameStart {
  std::uint32_t totalLength = 0;
  std::string headerText;
  // The header and the data lie within the total; when not, unread is every byte of the frame
  // not read yet, and the frame is no item.
  bool partsFit = true;
  std::size_t dataBytes = 0;  // the data part follows in the stream
  std::size_t unread = 0;     // frame bytes after the data part (or all unread ones, see above)
};

// Reads the head, the header and the data length, and stops before the data. A header longer
// than maxHeader counts as parts that do not fit (it is never held).
FrameReadStatus ReadFrameStart(platform::net::Stream& stream, FrameStart& out,
                               std::uint32_t maxTotal = kDefaultMaxFrameBytes, std::size_t maxHeader = 64 * 1024);

// Reads and drops count bytes; false when the stream failed first.
bool SkipStreamBytes(platform::net::Stream& stream, std::size_t count);

const char* FrameReadStatusText(FrameReadStatus status);

}  // namespace korvel::common
