// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's item frame: the shared frame codec plus what the add-in adds on top of it. An
// upload's data part is the item compressed with zlib; a download's data part is expanded
// back to the DataSize its header announces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "addin/server_records.h"
#include "common/protocol/frame_packet.h"

namespace korvel::addin {

// Largest DataSize of a download that is expanded (the frame itself is bounded separately).
inline constexpr std::uint32_t kDefaultMaxItemBytes = common::kDefaultMaxFrameBytes;

class CFramePacket {
 public:
  CFramePacket() = default;

  void Reset();

  // --- Upload ---
  // Builds the upload frame of a payload: header "UserID\x01FolderID\x01DataSize" and the
  // compressed data. False when the frame cannot be built (no data, data too large, or a
  // failed compression); such a frame is not sent.
  bool SetRequest(const ItemPayload& payload);
  // Compresses bytes (default level) into the frame's data part. False, adding nothing, for
  // no bytes or a failed compression.
  bool CompressData(const std::uint8_t* bytes, std::size_t length);
  // True once SetRequest built the whole frame.
  bool IsReadyToSend() const { return readyToSend_; }
  // The frame bytes, or null when the frame is not ready.
  const std::vector<std::uint8_t>* Serialize();

  // --- Download ---
  // Reads a received frame (the bytes after its 5-byte head): its download header must have
  // all five fields; the data part is expanded into exactly DataSize bytes. 0 on success;
  // kBadFrame when the bytes are not a download frame; kBadData when DataSize is out of bounds
  // (nothing is allocated for it) or the data does not expand to exactly DataSize bytes. On
  // failure the item fields stay as they were.
  static constexpr int kBadFrame = -1;
  static constexpr int kBadData = -2;
  int Parse(std::uint32_t totalLength, const std::vector<std::uint8_t>& rest,
            std::uint32_t maxDataSize = kDefaultMaxItemBytes);

  // Item fields of the last downloaded frame (or of the upload being built).
  std::int32_t ItemID() const { return frame_.itemId; }
  std::int32_t UserID() const { return frame_.userId; }
  std::int32_t FolderID() const { return frame_.folderId; }
  const std::string& TimeStamp() const { return frame_.timeStamp; }
  std::int32_t DataSize() const { return frame_.dataSize; }
  // The expanded data of the last download.
  const std::vector<std::uint8_t>& Data() const { return data_; }

  // The downloaded item as a payload; the frame's data moves into it.
  ItemPayload TakePayload();

 private:
  common::CFramePacket frame_;
  bool readyToSend_ = false;
  std::vector<std::uint8_t> data_;  // expanded data of a download
};

}  // namespace korvel::addin
