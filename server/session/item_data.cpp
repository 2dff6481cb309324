// SPDX-License-Identifier: Apache-2.0
#include "server/session/item_data.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace korvel::server {

// Moves item bytes out of sources and keeps count of the memory they occupy. Read hands out the
// next piece and advances consumed_, from which Remaining() is derived, and ReadAll repeats it
// until the source is drained. Take reserves bytes in the budget and returns a Ticket whose
// destructor gives them back, which wakes the waiting requests.
std::size_t MemoryItemData::Read(std::uint8_t* buffer, std::size_t length) {
  const std::size_t count = std::min(length, bytes_.size() - consumed_);
  std::memcpy(buffer, bytes_.data() + consumed_, count);
  consumed_ += count;
  return count;
}

bool ReadAll(ItemDataSource& source, std::vector<std::uint8_t>& out) {
  out.clear();
  try {
    out.resize(source.Remaining());
  } catch (const std::bad_alloc&) {
    // Too little memory for the announced size counts as a failed read instead of ending the
    // session with an exception.
    return false;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = source.Read(out.data() + done, out.size() - done);
    // A read of 0 bytes means the end or a failure; without this break the loop would never
    // finish.
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return !source.Failed() && source.Remaining() == 0;
}

// The moved-from ticket is left empty, so the bytes are given back once, not twice.
ItemMemoryBudget::Ticket::Ticket(Ticket&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ItemMemoryBudget::Ticket& ItemMemoryBudget::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The ticket's old bytes go back before it takes over the other's.
    if (budget_ != nullptr) budget_->Give(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

ItemMemoryBudget::Ticket::~Ticket() {
  if (budget_ != nullptr) budget_->Give(bytes_);
}

ItemMemoryBudget::Ticket ItemMemoryBudget::Take(std::size_t bytes, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // Could never fit, so it is refused without waiting.
  if (bytes > limit_) return Ticket();
  // With a limit of 100 and 70 in use, a request for 40 waits until at least 10 are given back.
  if (!freed_.wait_for(lock, wait, [&] { return inUse_ + bytes <= limit_; })) return Ticket();
  inUse_ += bytes;
  return Ticket(this, bytes);
}

void ItemMemoryBudget::Give(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    inUse_ -= std::min(bytes, inUse_);
  }
  // Wakes all waiters, since they ask for different sizes and one woken alone might still not fit.
  freed_.notify_all();
}

void ItemMemoryBudget::SetLimit(std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    limit_ = limit;
  }
  freed_.notify_all();
}

void ItemMemoryBudget::SetWait(std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  wait_ = wait;
}

std::chrono::milliseconds ItemMemoryBudget::Wait() const {
  std::lock_guard lock(mutex_);
  return wait_;
}

std::size_t ItemMemoryBudget::Limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

std::size_t ItemMemoryBudget::InUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

ItemMemoryBudget& ItemMemory() {
  static ItemMemoryBudget budget(kDefaultItemMemoryBytes);
  return budget;
}

}  // namespace korvel::server
