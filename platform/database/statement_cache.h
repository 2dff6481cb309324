// SPDX-License-Identifier: Apache-2.0
#pragma once
// A connection's prepared statements, keyed by the text they were prepared from, least recently
// used first out. The entry type owns what the engine made (it frees it when destroyed); the
// cache only decides which entries stay.
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace korvel::platform::db {

// How many statements one connection keeps prepared: more than the distinct statements of a
// session's usual commands, few enough to hold little memory per connection.
inline constexpr std::size_t kStatementCacheCapacity = 64;

template <typename Entry>
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity = kStatementCacheCapacity) : capacity_(capacity > 0 ? capacity : 1) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The entry for key, now the most recently used; nullptr when there is none.
  Entry* find(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
  }

  // Adds an entry for a key that has none and hands back the one it pushed out, if the cache
  // was full, for the caller to release what the engine still holds of it.
  std::optional<Entry> insert(std::string key, Entry entry) {
    std::optional<Entry> evicted;
    if (entries_.size() >= capacity_) {
      evicted.emplace(std::move(entries_.back().second));
      index_.erase(std::string_view(entries_.back().first));
      entries_.pop_back();
    }
    entries_.emplace_front(std::move(key), std::move(entry));
    index_.emplace(std::string_view(entries_.front().first), entries_.begin());
    return evicted;
  }

  // Takes the entry for key out (nothing when there is none).
  std::optional<Entry> take(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    std::optional<Entry> entry(std::move(found->second->second));
    const auto position = found->second;
    index_.erase(found);
    entries_.erase(position);
    return entry;
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  using List = std::list<std::pair<std::string, Entry>>;
  std::size_t capacity_;
  List entries_;
  // Keys view the strings held in entries_ (list nodes never move).
  std::unordered_map<std::string_view, typename List::iterator> index_;
};

}  // namespace korvel::platform::db
