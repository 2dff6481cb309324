// SPDX-License-Identifier: Apache-2.0
#pragma once
// The data part of an item frame, moved in pieces instead of whole: an upload's bytes as they
// arrive on the connection, a download's bytes as they are read from the item file or the
// database. Whoever holds bytes of items in memory takes them from the process's budget
// (ItemMemory()), so that all sessions together stay within a bound.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::server {

// Pieces of one item's data, read once from the front. Used by one thread.
class ItemDataSource {
 public:
  virtual ~ItemDataSource() = default;
  // The bytes the source holds in all.
  virtual std::size_t Size() const = 0;
  // Up to length bytes into buffer; fewer only at the end, or when reading failed (Failed()
  // then tells, and FailureText() why).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t length) = 0;
  virtual bool Failed() const { return false; }
  virtual std::string FailureText() const { return {}; }
  // Bytes not read yet.
  std::size_t Remaining() const { return Size() - consumed_; }

 protected:
  std::size_t consumed_ = 0;  // kept by the implementations
};

// Bytes held in memory.
class MemoryItemData final : public ItemDataSource {
 public:
  explicit MemoryItemData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryItemData(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes, bytes + length) {}
  std::size_t Size() const override { return bytes_.size(); }
  std::size_t Read(std::uint8_t* buffer, std::size_t length) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads the rest of a source whole (the caller has taken the bytes from the budget). False
// when the source failed.
bool ReadAll(ItemDataSource& source, std::vector<std::uint8_t>& out);

// How many bytes of items all sessions may hold in memory at once (uploads read whole for the
// database, downloads read from it, the pieces of every transfer). A request waits for room up
// to its time-out; one larger than the whole bound, or one that waited in vain, is refused.
class ItemMemoryBudget {
 public:
  explicit ItemMemoryBudget(std::size_t limit) : limit_(limit) {}
  ItemMemoryBudget(const ItemMemoryBudget&) = delete;
  ItemMemoryBudget& operator=(const ItemMemoryBudget&) = delete;

  // Bytes taken from the budget, given back when it goes.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket();
    std::size_t bytes() const { return bytes_; }
    explicit operator bool() const { return budget_ != nullptr; }

   private:
    friend class ItemMemoryBudget;
    Ticket(ItemMemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    ItemMemoryBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // An empty ticket (false) when the bytes do not fit within the wait.
  Ticket Take(std::size_t bytes, std::chrono::milliseconds wait);
  void SetLimit(std::size_t limit);
  std::size_t Limit() const;
  // How long a request waits for room unless it says otherwise (the server's transfer time-out).
  void SetWait(std::chrono::milliseconds wait);
  std::chrono::milliseconds Wait() const;
  std::size_t InUse() const;

 private:
  void Give(std::size_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t limit_;
  std::size_t inUse_ = 0;
  std::chrono::milliseconds wait_{std::chrono::seconds(60)};
};

// The process's budget (default limit kDefaultItemMemoryBytes; RunServer sets the setting).
inline constexpr std::size_t kDefaultItemMemoryBytes = 512u * 1024 * 1024;
ItemMemoryBudget& ItemMemory();

// The size of the pieces transfers read and write: large enough that an item of a megabyte
// read from a database server is one query.
inline constexpr std::size_t kItemPieceBytes = 1024 * 1024;

}  // namespace korvel::server
