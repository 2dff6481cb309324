#pragma once
// Reading one item frame from a stream, as both ends do: the 5-byte head read exactly, the
// marker found, the total length assembled and checked, the rest read exactly.
#include <cstdint>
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

const char* FrameReadStatusText(FrameReadStatus status);

}  // namespace korvel::common
