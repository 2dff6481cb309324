// SPDX-License-Identifier: Apache-2.0
#include "server/session/session_data_ops.h"

#include "common/protocol/protocol_words.h"
#include "common/protocol/status_code.h"
#include "common/tokens.h"

namespace korvel::server {

// Parses upload headers and builds the default streaming calls on the whole-frame ones. A header
// "7\x0112\x01300" gives user 7, folder 12 and size 300. OpenItem runs GetItem and wraps the bytes
// in a MemoryItemData; StoreItemUpload collects its source, rebuilds a frame and hands it to
// ApplyItemUpload.
UploadFields UploadFields::FromHeader(const std::string& headerText) {
  constexpr char kField = common::protocol::kFieldSeparator;
  return {common::GetTokenNumber(headerText, 0, kField), common::GetTokenNumber(headerText, 1, kField),
          common::GetTokenNumber(headerText, 2, kField)};
}

int ISessionDataOps::OpenItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame,
                              std::unique_ptr<ItemDataSource>& data) {
  // Cleared first, so a failed call leaves no source from an earlier item.
  data.reset();
  const int status = GetItem(userId, itemId, frame);
  if (status != common::kStatusSuccess) return status;
  // Taken out before frame is replaced below by one that carries the item fields alone.
  std::vector<std::uint8_t> bytes = frame.OutgoingData();
  const std::int32_t dataSize = frame.dataSize;
  common::CFramePacket fields;
  fields.itemId = frame.itemId;
  fields.userId = frame.userId;
  fields.folderId = frame.folderId;
  fields.timeStamp = frame.timeStamp;
  fields.dataSize = dataSize;
  frame = std::move(fields);
  data = std::make_unique<MemoryItemData>(std::move(bytes));
  return status;
}

int ISessionDataOps::StoreItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId,
                                     const UploadFields& fields, ItemDataSource& data, int kind) {
  std::vector<std::uint8_t> bytes;
  // A failed or incomplete source ends here, before anything is applied.
  if (!ReadAll(data, bytes)) return common::kStatusOperationFailed;
  common::CFramePacket frame;
  frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(fields.userId, fields.folderId, fields.dataSize));
  frame.TextToBytes();
  frame.SetData(std::move(bytes));
  const std::vector<std::uint8_t>& whole = frame.Serialize();
  // ApplyItemUpload expects the bytes after the frame head, so pointer and length both skip it.
  return ApplyItemUpload(itemId, timeStamp, userId, whole.data() + common::kFrameHeadSize,
                         whole.size() - common::kFrameHeadSize, kind);
}

}  // namespace korvel::server
