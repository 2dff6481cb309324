// SPDX-License-Identifier: Apache-2.0
#pragma once
// The item frame: one binary block that carries an item between add-in and server.
//
//   offset          size  field
//   0               1     marker 0x01
//   1               4     total length = 13 + header length + data length (unsigned)
//   5               4     header length (signed; 0 or negative: no header text)
//   9               h     header text, one byte per character
//   9 + h           4     data length (signed; 0 or negative: no data)
//   13 + h          d     data
//
// All integers are little-endian (platform/base/little_endian.h). Upload headers (add-in to server) are "user\x01folder\x01
// dataSize"; download headers (server to add-in) are "item\x01user\x01folder\x01stamp\x01
// dataSize". The data part is carried as it is (the add-in compresses it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::common {

inline constexpr std::uint8_t kFrameMarker = 0x01;
inline constexpr std::size_t kFrameHeadSize = 5;         // marker and total length
inline constexpr std::uint32_t kFrameMinimumTotal = 13;  // a frame without header and data
inline constexpr std::uint32_t kDefaultMaxFrameBytes = 256u * 1024u * 1024u;

enum class FrameHeaderKind {
  kUpload,    // three fields: UserID, FolderID, DataSize (missing fields give 0)
  kDownload,  // five fields: item ID, UserID, FolderID, time stamp, DataSize (taken only when exactly five)
};

class CFramePacket {
 public:
  CFramePacket();

  // Back to the state of a new frame: no header, no data, total 13, IDs -1, texts empty.
  void Reset();

  // Item fields: filled from a received header, or set before building the outgoing one.
  std::int32_t itemId = -1;
  std::int32_t userId = -1;
  std::int32_t folderId = -1;
  std::int32_t dataSize = 0;  // size of the item before compression, as announced
  std::string timeStamp;

  // Sets the time stamp text.
  void SetText(std::string_view text) { timeStamp = text; }
  // Sets the outgoing header text (TextToBytes turns it into the header bytes).
  void SetHeaderText(std::string_view text) { headerText_ = text; }
  const std::string& HeaderText() const { return headerText_; }
  // Header bytes from the header text; the total grows by their count. Always true here
  // (kept for the callers that test it).
  bool TextToBytes();
  // Copies the outgoing data; false (nothing changed) for no bytes. The total grows.
  bool SetData(const std::uint8_t* data, std::size_t length);
  bool SetData(std::vector<std::uint8_t> data);

  // The frame bytes (TotalLength() long), kept by the object until the next call.
  const std::vector<std::uint8_t>& Serialize();
  // The frame bytes before the data (marker, total, header length, header, data length):
  // writing these and then OutgoingData() sends the frame without copying the data.
  std::vector<std::uint8_t> SerializeHead() const;
  // For a frame whose data the caller writes after SerializeHead itself, from elsewhere: the
  // length of that data (instead of SetData). The total grows by it.
  bool SetStreamedDataLength(std::size_t length);

  // Reads a received frame from the bytes after its 5-byte head (total length minus 5 of
  // them). False when the bytes are not a frame: a header or data reaching past the bytes
  // given, or parts that do not fill the total exactly.
  bool Parse(std::uint32_t totalLength, const std::uint8_t* rest, std::size_t restSize,
             FrameHeaderKind kind = FrameHeaderKind::kUpload);
  // Upload header: tokens 0, 1, 2 into userId, folderId, dataSize (missing ones give 0).
  void ParseHeader();
  // Download header: taken only when it has exactly five fields; false otherwise (the item
  // fields then stay as they were).
  bool ParseDownloadHeader();

  // Header texts of both directions.
  static std::string FormatUploadHeader(std::int32_t userId, std::int32_t folderId, std::int32_t dataSize);
  std::string FormatDownloadHeader() const;  // from itemId, userId, folderId, timeStamp, dataSize

  std::uint32_t TotalLength() const { return totalLength_; }
  std::int32_t HeaderLength() const { return headerLength_; }
  // Outgoing data, or the data part of a received frame.
  const std::vector<std::uint8_t>& OutgoingData() const { return outgoingData_; }
  const std::vector<std::uint8_t>& ReceivedData() const { return receivedData_; }
  std::vector<std::uint8_t> TakeReceivedData() { return std::move(receivedData_); }
  std::int32_t DataLength() const { return dataLength_; }
  std::size_t ReceivedDataLength() const { return receivedData_.size(); }

 private:
  std::vector<std::uint8_t> serialized_;
  std::vector<std::uint8_t> headerBytes_;
  std::vector<std::uint8_t> outgoingData_;
  std::int32_t headerLength_ = 0;
  std::uint32_t totalLength_ = kFrameMinimumTotal;
  std::int32_t dataLength_ = 0;
  std::size_t streamedLength_ = 0;
  std::string headerText_;
  std::vector<std::uint8_t> receivedData_;
};

// Decoding the 5-byte head of a frame. The marker is the first byte of value 1 among the five
// (stray bytes before it are skipped); when it sits at position i > 0, the total length is
// bytes i+1..4 of the head followed by i more bytes that the reader fetches.
// Returns the marker position, or -1 when no byte is 1.
int FindFrameMarker(const std::uint8_t head[kFrameHeadSize]);
// The total length from the head and the markerPos extra bytes read after it.
std::uint32_t AssembleFrameTotal(const std::uint8_t head[kFrameHeadSize], int markerPos, const std::uint8_t* extra);
// True when a total length can be a frame: at least 13 and at most maxTotal.
bool IsAcceptableFrameTotal(std::uint32_t total, std::uint32_t maxTotal = kDefaultMaxFrameBytes);

}  // namespace korvel::common
