#include "common/protocol/frame_reader.h"

#include <algorithm>

namespace korvel::common {

FrameReadStatus ReadFrame(platform::net::Stream& stream, ReceivedFrame& out, std::uint32_t maxTotal) {
  out = ReceivedFrame{};
  std::uint8_t head[kFrameHeadSize] = {};
  const std::size_t got = stream.readExact(head, kFrameHeadSize);
  if (got == 0) return FrameReadStatus::kNoHead;
  if (got < kFrameHeadSize) return FrameReadStatus::kShortHead;
  const int marker = FindFrameMarker(head);
  if (marker < 0) return FrameReadStatus::kNoMarker;
  std::uint8_t extra[kFrameHeadSize] = {};
  if (marker > 0 && stream.readExact(extra, static_cast<std::size_t>(marker)) != static_cast<std::size_t>(marker)) {
    return FrameReadStatus::kShortHead;
  }
  const std::uint32_t total = AssembleFrameTotal(head, marker, extra);
  if (!IsAcceptableFrameTotal(total, maxTotal)) return FrameReadStatus::kBadTotal;
  out.totalLength = total;
  // Grows while bytes arrive, so an announced size costs memory only once it is sent.
  const std::size_t restSize = total - kFrameHeadSize;
  constexpr std::size_t kChunk = 1024 * 1024;
  while (out.rest.size() < restSize) {
    const std::size_t have = out.rest.size();
    const std::size_t want = std::min(kChunk, restSize - have);
    out.rest.resize(have + want);
    const std::size_t read = stream.readExact(out.rest.data() + have, want);
    out.rest.resize(have + read);
    if (read < want) return FrameReadStatus::kShortFrame;
  }
  return FrameReadStatus::kOk;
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
