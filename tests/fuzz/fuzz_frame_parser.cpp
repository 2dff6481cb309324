// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the item frame's head decoding and parsing, in both header kinds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/protocol/frame_packet.h"
#include "platform/base/little_endian.h"

using korvel::common::AssembleFrameTotal;
using korvel::common::CFramePacket;
using korvel::common::FindFrameMarker;
using korvel::common::FrameHeaderKind;
using korvel::common::kFrameHeadSize;
using korvel::platform::base::ReadUInt32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kFrameHeadSize) return 0;
  const int marker = FindFrameMarker(data);
  if (marker < 0 || size < kFrameHeadSize + static_cast<std::size_t>(marker)) return 0;
  const std::uint32_t total = AssembleFrameTotal(data, marker, data + kFrameHeadSize);
  const std::uint8_t* rest = data + kFrameHeadSize + marker;
  const std::size_t restSize = size - kFrameHeadSize - static_cast<std::size_t>(marker);

  // The announced total against whatever bytes there are.
  CFramePacket announced;
  announced.Parse(total, rest, restSize, FrameHeaderKind::kUpload);

  // The bytes as a frame of exactly their own length.
  const auto ownTotal = static_cast<std::uint32_t>(restSize + kFrameHeadSize);
  for (const FrameHeaderKind kind : {FrameHeaderKind::kUpload, FrameHeaderKind::kDownload}) {
    CFramePacket frame;
    if (!frame.Parse(ownTotal, rest, restSize, kind)) continue;
    // The parts lie within the frame.
    const std::size_t partsSize = 8 + static_cast<std::size_t>(frame.HeaderLength()) + frame.ReceivedDataLength();
    if (partsSize > restSize) std::abort();
    // A frame whose length fields are not negative serialises back to the bytes of its parts.
    const std::uint32_t headerField = ReadUInt32(rest);
    const std::uint32_t dataField = ReadUInt32(rest + 4 + frame.HeaderLength());
    if (headerField < 0x80000000u && dataField < 0x80000000u) {
      CFramePacket copy;
      copy.SetHeaderText(frame.HeaderText());
      copy.TextToBytes();
      if (frame.ReceivedDataLength() > 0) copy.SetData(frame.ReceivedData().data(), frame.ReceivedDataLength());
      const auto& bytes = copy.Serialize();
      if (bytes.size() != partsSize + kFrameHeadSize || std::memcmp(bytes.data() + kFrameHeadSize, rest, partsSize) != 0) {
        std::abort();
      }
    }
  }
  return 0;
}
