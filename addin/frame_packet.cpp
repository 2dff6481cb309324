// SPDX-License-Identifier: Apache-2.0
#include "addin/frame_packet.h"

#include <zlib.h>

#include <glog/logging.h>

#include <limits>
#include <new>

namespace korvel::addin {

// Builds upload frames and unpacks downloaded ones, leaving the frame layout to
// common::CFramePacket and the data part to zlib. SetRequest fills the fields and header,
// compresses the item and sets readyToSend_, without which Serialize gives null. Parse checks and
// expands a download in local objects before it stores them, and TakePayload then moves the data
// out. Both directions share frame_, so one object holds either an upload or a download at a time.
void CFramePacket::Reset() {
  frame_.Reset();
  readyToSend_ = false;
  data_.clear();
}

bool CFramePacket::SetRequest(const ItemPayload& payload) {
  Reset();
  const std::size_t size = payload.data.size();
  // The size travels as a signed 32-bit value, so this check must come before the cast below.
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    LOG(WARNING) << "Frame: an item of " << size << " bytes cannot be uploaded";
    return false;
  }
  frame_.userId = payload.UserID;
  frame_.folderId = payload.FolderID;
  frame_.dataSize = static_cast<std::int32_t>(size);
  // The header must be set before CompressData runs, because its size limit subtracts the header's
  // length.
  frame_.SetHeaderText(common::CFramePacket::FormatUploadHeader(payload.UserID, payload.FolderID, frame_.dataSize));
  frame_.TextToBytes();
  readyToSend_ = CompressData(payload.data.data(), size);
  return readyToSend_;
}

bool CFramePacket::CompressData(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return false;
  // compressBound is what compress may need for any input, incompressible data included.
  uLongf capacity = compressBound(static_cast<uLong>(length));
  std::vector<std::uint8_t> out;
  try {
    out.resize(capacity);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Frame: no memory to compress " << length << " bytes";
    return false;
  }
  // capacity goes in as the buffer size and comes back as the compressed length, which the limit
  // check and the final resize use.
  const int result = compress(out.data(), &capacity, bytes, static_cast<uLong>(length));
  if (result != Z_OK) {
    LOG(ERROR) << "Frame: compression failed with zlib result " << result;
    return false;
  }
  // The frame's total length is a 32-bit value: the compressed part must leave room for it.
  if (capacity > common::kDefaultMaxFrameBytes - common::kFrameMinimumTotal -
                     static_cast<std::uint32_t>(frame_.HeaderText().size())) {
    LOG(ERROR) << "Frame: compressed item of " << capacity << " bytes is too large";
    return false;
  }
  out.resize(capacity);
  return frame_.SetData(std::move(out));
}

const std::vector<std::uint8_t>* CFramePacket::Serialize() {
  if (!readyToSend_) return nullptr;
  return &frame_.Serialize();
}

int CFramePacket::Parse(std::uint32_t totalLength, const std::vector<std::uint8_t>& rest, std::uint32_t maxDataSize) {
  // Everything is read into locals, so a failed download leaves frame_, data_ and readyToSend_
  // unchanged.
  common::CFramePacket received;
  if (!received.Parse(totalLength, rest.data(), rest.size(), common::FrameHeaderKind::kDownload)) {
    LOG(WARNING) << "Frame: received bytes are not a frame";
    return kBadFrame;
  }
  if (!received.ParseDownloadHeader()) {
    LOG(WARNING) << "Frame: download header without its five fields";
    return kBadFrame;
  }
  const std::vector<std::uint8_t>& packed = received.ReceivedData();
  const std::int32_t dataSize = received.dataSize;
  // The bound is enforced before any memory is reserved, so an announced size alone cannot cause a
  // huge allocation.
  if (dataSize < 0 || static_cast<std::uint32_t>(dataSize) > maxDataSize) {
    LOG(WARNING) << "Frame: announced item size " << dataSize << " is out of bounds";
    return kBadData;
  }
  std::vector<std::uint8_t> expanded;
  // Both must be empty or neither: 12 packed bytes with size 0 are refused here, since the
  // expansion below is skipped for size 0.
  if (packed.empty() != (dataSize == 0)) {
    LOG(WARNING) << "Frame: data part does not match the announced item size " << dataSize;
    return kBadData;
  }
  if (dataSize > 0) {
    try {
      expanded.resize(static_cast<std::size_t>(dataSize));
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "Frame: no memory for an item of " << dataSize << " bytes";
      return kBadData;
    }
    uLongf length = static_cast<uLongf>(dataSize);
    const int result = uncompress(expanded.data(), &length, packed.data(), static_cast<uLong>(packed.size()));
    // Z_OK alone is not enough: data that expands to 80 bytes when 100 were announced also ends
    // with Z_OK, and only length shows the difference.
    if (result != Z_OK || length != static_cast<uLongf>(dataSize)) {
      LOG(WARNING) << "Frame: data part does not expand to " << dataSize << " bytes (zlib result " << result << ")";
      return kBadData;
    }
  }
  frame_ = std::move(received);
  // frame_ now holds a received frame, so Serialize must not offer it as an upload.
  readyToSend_ = false;
  data_ = std::move(expanded);
  return 0;
}

ItemPayload CFramePacket::TakePayload() {
  ItemPayload payload;
  payload.ItemID = frame_.itemId;
  payload.UserID = frame_.userId;
  payload.FolderID = frame_.folderId;
  payload.TimeStamp = frame_.timeStamp;
  // The size must be taken before the move on the next line empties data_.
  payload.dataSize = static_cast<std::int32_t>(data_.size());
  payload.data = std::move(data_);
  // Clearing makes the moved-from vector definitely empty. A second call returns the same IDs with
  // no data.
  data_.clear();
  return payload;
}

}  // namespace korvel::addin
