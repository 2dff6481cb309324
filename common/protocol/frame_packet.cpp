// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/frame_packet.h"

#include "common/protocol/protocol_words.h"
#include "common/tokens.h"
#include "platform/base/little_endian.h"

namespace korvel::common {

namespace {

// Builds and reads item frames. For sending, the header text becomes bytes in TextToBytes, the
// data is set or its length announced, and SerializeHead or Serialize writes the result; a changed
// header text has no effect on the frame until TextToBytes runs again. totalLength_ is kept up to
// date by each of these setters rather than computed at the end. For receiving, a reader finds the
// marker, assembles and checks the total, fetches the remaining bytes and passes them to Parse,
// which fills the item fields and the received data.
std::int32_t ReadInt32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(platform::base::ReadUInt32(bytes));
}

}  // namespace

CFramePacket::CFramePacket() = default;

void CFramePacket::Reset() { *this = CFramePacket(); }

bool CFramePacket::TextToBytes() {
  // Takes the old header out of the total before adding the new one, so repeated calls don't count
  // twice: 13 + 5 becomes 13 + 7, not 13 + 12.
  totalLength_ -= static_cast<std::uint32_t>(headerBytes_.size());
  // One byte per character: the header texts hold digits, '-' and \x01 only.
  headerBytes_.assign(headerText_.begin(), headerText_.end());
  headerLength_ = static_cast<std::int32_t>(headerBytes_.size());
  totalLength_ += static_cast<std::uint32_t>(headerBytes_.size());
  return true;
}

bool CFramePacket::SetData(const std::uint8_t* data, std::size_t length) {
  if (data == nullptr || length == 0) return false;
  return SetData(std::vector<std::uint8_t>(data, data + length));
}

bool CFramePacket::SetData(std::vector<std::uint8_t> data) {
  // The frame stores the data length as a signed 32-bit number, which sets the upper limit.
  if (data.empty() || data.size() > 0x7FFFFFFFu) return false;
  totalLength_ -= static_cast<std::uint32_t>(outgoingData_.size());
  outgoingData_ = std::move(data);
  dataLength_ = static_cast<std::int32_t>(outgoingData_.size());
  totalLength_ += static_cast<std::uint32_t>(outgoingData_.size());
  return true;
}

bool CFramePacket::SetStreamedDataLength(std::size_t length) {
  // Held data and streamed data exclude each other, as SerializeHead announces the size of
  // outgoingData_ whenever it is not empty.
  if (!outgoingData_.empty() || length > 0x7FFFFFFFu) return false;
  totalLength_ -= static_cast<std::uint32_t>(streamedLength_);
  streamedLength_ = length;
  dataLength_ = static_cast<std::int32_t>(length);
  totalLength_ += static_cast<std::uint32_t>(length);
  return true;
}

std::vector<std::uint8_t> CFramePacket::SerializeHead() const {
  platform::base::LittleEndianWriter head;
  head.U8(kFrameMarker);
  head.U32(totalLength_);
  head.U32(static_cast<std::uint32_t>(headerBytes_.size()));
  head.Raw(headerBytes_.data(), headerBytes_.size());
  head.U32(static_cast<std::uint32_t>(outgoingData_.empty() ? streamedLength_ : outgoingData_.size()));
  return head.take();
}

const std::vector<std::uint8_t>& CFramePacket::Serialize() {
  serialized_ = SerializeHead();
  serialized_.insert(serialized_.end(), outgoingData_.begin(), outgoingData_.end());
  return serialized_;
}

namespace {

// Sizes of the header and data parts of a well-formed frame.
struct FrameParts {
  std::size_t headerSize = 0;
  std::int32_t dataLength = 0;
  std::size_t dataSize = 0;
};

// Checks sizes before anything is read from the parts. A total of at least 13 makes restSize at
// least 8, so restSize - 8 cannot wrap. For a total of 18 with 3 header bytes and 2 data bytes,
// restSize is 13, the header fits in 5, the data length is read at offset 7, and 2 bytes remain
// for the data.
bool SplitFrame(std::uint32_t totalLength, const std::uint8_t* rest, std::size_t restSize, FrameParts& parts) {
  if (totalLength < kFrameMinimumTotal || rest == nullptr || restSize != totalLength - kFrameHeadSize) return false;
  // Header length: 0 or negative (top bit set) means no header text.
  const std::int32_t headerLength = ReadInt32(rest);
  parts.headerSize = headerLength > 0 ? static_cast<std::size_t>(headerLength) : 0;
  if (parts.headerSize > restSize - 8) return false;
  parts.dataLength = ReadInt32(rest + 4 + parts.headerSize);
  parts.dataSize = parts.dataLength > 0 ? static_cast<std::size_t>(parts.dataLength) : 0;
  // The parts must lie within the frame; bytes the frame holds after its data are no part of it.
  return parts.dataSize <= restSize - 8 - parts.headerSize;
}

}  // namespace

bool CFramePacket::Parse(std::uint32_t totalLength, const std::uint8_t* rest, std::size_t restSize,
                         FrameHeaderKind kind) {
  FrameParts parts;
  // Nothing in the object has changed yet, so a rejected frame leaves it as it was.
  if (!SplitFrame(totalLength, rest, restSize, parts)) return false;
  const std::size_t headerSize = parts.headerSize;
  std::string header(reinterpret_cast<const char*>(rest + 4), headerSize);
  // Start of the data within rest: two 4-byte lengths plus the header text.
  const std::size_t pos = 8 + headerSize;
  const std::int32_t dataLength = parts.dataLength;
  const std::size_t dataBytes = parts.dataSize;

  totalLength_ = totalLength;
  headerLength_ = static_cast<std::int32_t>(headerSize);
  headerText_ = std::move(header);
  if (headerSize > 0) {
    if (kind == FrameHeaderKind::kUpload) {
      ParseHeader();
    } else {
      // The result is not used: a header without exactly five fields leaves the item fields alone,
      // and the frame is still accepted.
      ParseDownloadHeader();
    }
  }
  // Keeps the length as sent, which may be negative; receivedData_ is then empty.
  dataLength_ = dataLength;
  receivedData_.assign(rest + pos, rest + pos + dataBytes);
  return true;
}

void CFramePacket::ParseHeader() {
  userId = GetTokenNumber(headerText_, 0, protocol::kFieldSeparator);
  folderId = GetTokenNumber(headerText_, 1, protocol::kFieldSeparator);
  dataSize = GetTokenNumber(headerText_, 2, protocol::kFieldSeparator);
}

bool CFramePacket::ParseDownloadHeader() {
  // Counted before any field is assigned, so the item fields change together or not at all. Four
  // separators mean five fields, empty ones included.
  std::size_t separators = 0;
  for (const char c : headerText_) separators += c == protocol::kFieldSeparator ? 1 : 0;
  if (separators != 4) return false;
  itemId = GetTokenNumber(headerText_, 0, protocol::kFieldSeparator);
  userId = GetTokenNumber(headerText_, 1, protocol::kFieldSeparator);
  folderId = GetTokenNumber(headerText_, 2, protocol::kFieldSeparator);
  timeStamp = GetToken(headerText_, 3, protocol::kFieldSeparator);
  dataSize = GetTokenNumber(headerText_, 4, protocol::kFieldSeparator);
  return true;
}

std::string CFramePacket::FormatUploadHeader(std::int32_t user, std::int32_t folder, std::int32_t size) {
  std::string text = std::to_string(user);
  text += protocol::kFieldSeparator;
  text += std::to_string(folder);
  text += protocol::kFieldSeparator;
  text += std::to_string(size);
  return text;
}

// The field order must match the token numbers in ParseDownloadHeader.
std::string CFramePacket::FormatDownloadHeader() const {
  std::string text = std::to_string(itemId);
  text += protocol::kFieldSeparator;
  text += std::to_string(userId);
  text += protocol::kFieldSeparator;
  text += std::to_string(folderId);
  text += protocol::kFieldSeparator;
  text += timeStamp;
  text += protocol::kFieldSeparator;
  text += std::to_string(dataSize);
  return text;
}

int FindFrameMarker(const std::uint8_t head[kFrameHeadSize]) {
  for (std::size_t i = 0; i < kFrameHeadSize; ++i) {
    if (head[i] == kFrameMarker) return static_cast<int>(i);
  }
  return -1;
}

// markerPos must be 0 to 4, so the caller has to handle -1 from FindFrameMarker first. The head
// supplies 4 - markerPos bytes and extra the other markerPos, always four together. For the head
// 00 00 01 14 00 with marker position 2 and extra bytes 00 00, the four are 14 00 00 00, a total
// of 20. At position 0, extra is not read.
std::uint32_t AssembleFrameTotal(const std::uint8_t head[kFrameHeadSize], int markerPos, const std::uint8_t* extra) {
  std::uint8_t bytes[4];
  std::size_t n = 0;
  for (std::size_t i = static_cast<std::size_t>(markerPos) + 1; i < kFrameHeadSize; ++i) bytes[n++] = head[i];
  for (int i = 0; i < markerPos; ++i) bytes[n++] = extra[i];
  return platform::base::ReadUInt32(bytes);
}

bool IsAcceptableFrameTotal(std::uint32_t total, std::uint32_t maxTotal) {
  return total >= kFrameMinimumTotal && total <= maxTotal;
}

}  // namespace korvel::common
