// SPDX-License-Identifier: Apache-2.0
// Several sessions, each with its own connection, uploading, updating, reading and deleting
// the items of one folder at once: every read is one whole version, no row is lost, and no
// file is left over.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "common/protocol/frame_packet.h"
#include "tests/server/data/data_fixture.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kItems = 6;
constexpr int kRounds = 25;

// The bytes of one version of one item: its item and version numbers, then a pattern of a
// length that changes with the version, so that a torn or mixed read shows.
Bytes VersionBytes(std::int32_t item, std::int32_t version) {
  Bytes bytes(4096 + static_cast<std::size_t>((version * 997) % 20000));
  std::memcpy(bytes.data(), &item, 4);
  std::memcpy(bytes.data() + 4, &version, 4);
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + item * 7 + version);
  return bytes;
}

// The version a read shows, or -1 when its bytes are not one whole version of that item.
std::int32_t VersionOf(std::int32_t item, const Bytes& bytes) {
  if (bytes.size() < 8) return -1;
  std::int32_t readItem = 0, version = 0;
  std::memcpy(&readItem, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 4);
  return readItem == item && bytes == VersionBytes(item, version) ? version : -1;
}

class ItemConcurrency : public DataTest {
 protected:
  struct Session {
    std::unique_ptr<server::CDBConnect> db;
    std::vector<std::string> log;
    std::mutex logMutex;
  };

  std::unique_ptr<Session> OpenSession() {
    auto session = std::make_unique<Session>();
    session->db = NewSession();
    Session* raw = session.get();
    session->db->SetLogWriter([raw](const std::string& line) {
      std::lock_guard<std::mutex> guard(raw->logMutex);
      raw->log.push_back(line);
    });
    return session;
  }

  static int Upload(server::CDBConnect& db, std::int32_t& itemId, int user, int folder, const Bytes& data, int kind) {
    common::CFramePacket frame;
    frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(user, folder, static_cast<int>(data.size())));
    frame.TextToBytes();
    frame.SetData(data.data(), data.size());
    const auto& bytes = frame.Serialize();
    std::string stamp;
    return db.ApplyItemUpload(itemId, stamp, user, bytes.data() + common::kFrameHeadSize,
                              bytes.size() - common::kFrameHeadSize, kind);
  }

  void Run(bool itemsInDatabase) {
    ASSERT_NO_FATAL_FAILURE(CreateDatabase(itemsInDatabase));
    const int ann = AddUser("ann");
    const int folder = AddFolder("Shared", 0, ann);
    AddRight(ann, kSourceUser, folder, kTargetFolder, 15);

    // Items that stay: their ids, and the version each was created with (0).
    std::vector<std::int32_t> kept;
    for (int i = 0; i < kItems; ++i) {
      std::int32_t id = 0;
      ASSERT_EQ(Upload(db(), id, ann, folder, VersionBytes(i, 0), server::kUploadNew), server::kStatusSuccess);
      kept.push_back(id);
    }
    // Item index i of the kept ones carries VersionBytes(i, v); its id is kept[i].
    auto updater = OpenSession(), uploader = OpenSession(), reader = OpenSession(), lister = OpenSession();
    std::atomic<int> failures{0};
    std::atomic<int> created{0}, deleted{0};
    std::mutex noteMutex;
    std::vector<std::string> notes;
    auto note = [&](const std::string& text) {
      std::lock_guard<std::mutex> guard(noteMutex);
      if (notes.size() < 20) notes.push_back(text);
      ++failures;
    };

    std::thread update([&] {
      for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kItems; ++i) {
          std::int32_t id = kept[i];
          if (Upload(*updater->db, id, ann, folder, VersionBytes(i, round), server::kUploadUpdate) !=
              server::kStatusSuccess) {
            note("update of item " + std::to_string(kept[i]) + " failed");
          }
        }
      }
    });
    std::thread upload([&] {
      for (int round = 0; round < kRounds * 2; ++round) {
        std::int32_t id = 0;
        if (Upload(*uploader->db, id, ann, folder, VersionBytes(100 + round, 1), server::kUploadNew) !=
            server::kStatusSuccess) {
          note("upload failed");
          continue;
        }
        ++created;
        if (round % 2 == 0) {
          if (uploader->db->DeleteItem(ann, id) == server::kStatusSuccess) {
            ++deleted;
          } else {
            note("delete of item " + std::to_string(id) + " failed");
          }
        }
      }
    });
    std::thread read([&] {
      std::vector<std::int32_t> last(kItems, 0);
      for (int round = 0; round < kRounds * 3; ++round) {
        const int i = round % kItems;
        common::CFramePacket frame;
        if (reader->db->GetItem(ann, kept[i], frame) != server::kStatusSuccess) {
          note("read of item " + std::to_string(kept[i]) + " failed");
          continue;
        }
        const std::int32_t version = VersionOf(i, frame.OutgoingData());
        // Whole, and never older than a version this reader saw before.
        if (version < last[i] || frame.dataSize != static_cast<std::int32_t>(frame.OutgoingData().size())) {
          note("read of item " + std::to_string(kept[i]) + " is not one whole version");
        } else {
          last[i] = version;
        }
      }
    });
    std::thread list([&] {
      for (int round = 0; round < kRounds * 2; ++round) {
        std::vector<server::ItemListRow> rows;
        if (lister->db->GetListItems(ann, folder, rows) != server::kStatusSuccess) {
          note("item list failed");
          continue;
        }
        std::map<std::int32_t, int> seen;
        for (const auto& row : rows) ++seen[row.ID];
        for (const std::int32_t id : kept) {
          if (seen[id] != 1) note("item list lacks item " + std::to_string(id));
        }
      }
    });
    update.join();
    upload.join();
    read.join();
    list.join();
    EXPECT_EQ(failures.load(), 0) << (notes.empty() ? std::string() : notes.front());
    for (Session* session : {updater.get(), uploader.get(), reader.get(), lister.get()}) {
      EXPECT_TRUE(session->log.empty()) << session->log.front();
    }

    // No row lost or left over, and each kept item holds its last version.
    EXPECT_EQ(Count("select count(*) from Items where FolderID=?", {folder}), kItems + created - deleted);
    for (int i = 0; i < kItems; ++i) {
      common::CFramePacket frame;
      ASSERT_EQ(db().GetItem(ann, kept[i], frame), server::kStatusSuccess);
      EXPECT_EQ(VersionOf(i, frame.OutgoingData()), kRounds) << "item " << kept[i];
    }
    if (!itemsInDatabase) {
      // One file per row, and no temporary file left (the empty files made ahead for uploads
      // hold nothing and no row names them).
      std::size_t files = 0;
      for (const auto& entry : fs::directory_iterator(itemRoot() + std::to_string(folder))) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        if (entry.file_size() > 0) ++files;
      }
      EXPECT_EQ(static_cast<long long>(files), kItems + created - deleted);
    }
  }
};

TEST_P(ItemConcurrency, ItemsInDatabase) { Run(true); }
TEST_P(ItemConcurrency, ItemsInFiles) { Run(false); }

KORVEL_INSTANTIATE_ENGINES(ItemConcurrency);

}  // namespace
}  // namespace korvel::testing
