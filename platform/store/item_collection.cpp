// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

// Turns date filter text into SQL conditions over one folder's items and walks or pages through
// the matches. Restrict parses with FilterText and ReadCondition, and like Sort it returns a
// changed copy whose cursor is reset. WhereClause, OrderClause and BindConditions build the
// statements together, so the placeholders and the bound values must keep the same order. GetFirst
// takes a snapshot of ids that GetNext then loads row by row, while Count and Page query the
// current rows and leave the cursor alone.
[[noreturn]] void BadFilter(std::string_view filter, const char* why) {
  ThrowStoreError(kErrInvalidArgument, "Cannot read the filter \"" + std::string(filter) + "\": " + why + ".");
}

// A small cursor over the filter text; words compare without regard to case.
class FilterText {
 public:
  explicit FilterText(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Matches a whole word and moves past it only on success; a failed try consumes nothing but
  // blanks, so callers can test one word after another. The word must not be empty, because its
  // last character is read.
  bool Word(std::string_view word) {
    SkipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != std::tolower(static_cast<unsigned char>(word[i])))
        return false;
    std::size_t end = pos_ + word.size();
    // Stops a word from matching the front of a longer one: "Start" is refused in "Starting" but
    // accepted in "Start]" or "Start>".
    if (std::isalnum(static_cast<unsigned char>(word.back())) && end < text_.size() &&
        std::isalnum(static_cast<unsigned char>(text_[end])))
      return false;
    pos_ = end;
    return true;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A run of digits, at most maxDigits long; -1 when there is none.
  int Number(int maxDigits) {
    // Blanks are not skipped here, so "2024- 05-01" gives -1 for the month. Digits past the limit
    // stay unread: "20245-01-01" yields 2024, and the leftover 5 then fails the test for a dash.
    int value = 0;
    int digits = 0;
    while (pos_ < text_.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits == 0 ? -1 : value;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Returns the raw next character, blanks included, which lets ReadCondition see the space
  // between a date and a time.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  // Call only after Peek has shown a character; pos_ must not pass the end, or the length
  // subtraction in Word would wrap.
  void Skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// At most this many conditions in one collection, so that a filter cannot grow a statement
// without bound.
constexpr std::size_t kMaxConditions = 8;

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays, and the -1 of a failed Number falls outside
  // these ranges too.
  if (year < 1700 || year > 2200 || month < 1 || month > 12 || day < 1) return false;
  // 2000 is a leap year because 400 divides it, 1900 is not, so February 29 passes only for the
  // first.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

struct ParsedCondition {
  // Column and operator point to string literals, so they outlive the filter text.
  const char* column;
  const char* op;
  std::int64_t ms;
};

// One "<Start|End> <op> <date>" condition.
ParsedCondition ReadCondition(FilterText& text, std::string_view filter) {
  bool bracket = text.Char('[');
  const char* column = nullptr;
  if (text.Word("Start")) column = "start_key";
  else if (text.Word("End")) column = "end_key";
  else BadFilter(filter, "only Start and End can be compared");
  if (bracket && !text.Char(']')) BadFilter(filter, "missing ]");
  const char* op = nullptr;
  // Longer operators are tried before their first character alone is accepted, so "<=" and "<>"
  // are not cut to "<".
  if (text.Char('>')) op = text.Char('=') ? ">=" : ">";
  else if (text.Char('<')) op = text.Char('=') ? "<=" : (text.Char('>') ? "<>" : "<");
  else if (text.Char('=')) op = "=";
  else BadFilter(filter, "expected a comparison");
  text.SkipBlanks();
  char quote = text.Peek();
  if (quote == '\'' || quote == '"') text.Skip();
  else quote = '\0';
  int year = text.Number(4);
  // A missing dash becomes -1, which leaves ValidDate as the single place that rejects a malformed
  // date.
  int month = text.Char('-') ? text.Number(2) : -1;
  int day = text.Char('-') ? text.Number(2) : -1;
  if (!ValidDate(year, month, day)) BadFilter(filter, "expected a date YYYY-MM-DD");
  int hour = 0, minute = 0, second = 0;
  if (text.Peek() == ' ' || text.Peek() == 'T') {
    text.Skip();
    // The space may lead to AND instead of a time. In "Start > 2024-05-01 AND" the next character
    // is A, so the time stays at midnight.
    if (std::isdigit(static_cast<unsigned char>(text.Peek()))) {
      hour = text.Number(2);
      // Minutes are required once an hour is given, seconds are optional: "10:30" passes, while
      // "10" alone gives minute -1 and is refused.
      minute = text.Char(':') ? text.Number(2) : -1;
      if (text.Peek() == ':') {
        text.Skip();
        second = text.Number(2);
      }
      if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        BadFilter(filter, "expected a time HH:MM[:SS]");
    }
  }
  if (quote != '\0' && !text.Char(quote)) BadFilter(filter, "missing closing quote");
  return {column, op, ToUnixMs(base::MakeUtcTime(year, month, day, hour, minute, second))};
}

// The column and direction of each order; the last column keeps ties in saved order.
struct OrderColumns {
  ItemOrder order;
  const char* column;  // null for kSaved
};
constexpr OrderColumns kOrders[] = {
    {ItemOrder::kSaved, nullptr},
    {ItemOrder::kSubject, "subject_key"},
    {ItemOrder::kModificationTime, "modified"},
    {ItemOrder::kStart, "start_key"},
    {ItemOrder::kEnd, "end_key"},
};

// The folder is tested along with the id, so an item that left the folder after the snapshot is
// not found.
const std::string kRowSql = std::string("SELECT ") + kItemRowColumns + " FROM items WHERE id=? AND folder_id=?";

}  // namespace

ItemCollection::ItemCollection(std::shared_ptr<StoreContext> context, std::int64_t folderId)
    : context_(std::move(context)), folderId_(folderId) {}

// New conditions are added to those already held, so chained calls narrow the result further. The
// work happens on a copy, and a bad filter leaves this collection unchanged.
ItemCollection ItemCollection::Restrict(std::string_view filter) const {
  FilterText text(filter);
  if (text.Word("SELECT")) {
    if (!text.Char('*') || !text.Word("FROM") || !text.Word("Folder") || !text.Word("WHERE"))
      BadFilter(filter, "expected SELECT * FROM Folder WHERE");
  }
  ItemCollection restricted(*this);
  restricted.snapshot_.clear();
  restricted.next_ = 0;
  do {
    // Inherited conditions count too: with five held, a filter of four throws at its fourth.
    if (restricted.conditions_.size() == kMaxConditions) BadFilter(filter, "too many conditions");
    ParsedCondition c = ReadCondition(text, filter);
    restricted.conditions_.push_back(Condition{c.column, c.op, c.ms});
  } while (text.Word("AND"));
  if (!text.AtEnd()) BadFilter(filter, "unexpected text after the date");
  return restricted;
}

// Replaces an earlier order but keeps the conditions.
ItemCollection ItemCollection::Sort(ItemOrder order, bool descending) const {
  ItemCollection sorted(*this);
  sorted.snapshot_.clear();
  sorted.next_ = 0;
  sorted.order_ = order;
  sorted.descending_ = descending;
  return sorted;
}

std::string ItemCollection::WhereClause() const {
  // Columns and operators come from the fixed lists above; the dates are bound. A missing key
  // matches every condition.
  std::string sql = " FROM items WHERE folder_id=?";
  // Each condition adds one placeholder, as in " AND (start_key IS NULL OR start_key >= ?)".
  for (const Condition& c : conditions_)
    sql += std::string(" AND (") + c.column + " IS NULL OR " + c.column + " " + c.op + " ?)";
  return sql;
}

std::string ItemCollection::OrderClause() const {
  const char* direction = descending_ ? " DESC" : "";
  std::string sql = " ORDER BY ";
  for (const OrderColumns& o : kOrders)
    if (o.order == order_ && o.column) sql += std::string(o.column) + direction + ", ";
  // The id follows the chosen direction: subject descending gives "subject_key DESC, id DESC", and
  // kSaved gives the id alone.
  return sql + "id" + direction;
}

void ItemCollection::BindConditions(Statement& statement) const {
  statement.Bind(1, folderId_);
  // Slot 1 is the folder and conditions start at 2, in the order WhereClause wrote them.
  int index = 2;
  for (const Condition& c : conditions_) statement.Bind(index++, c.ms);
}

std::vector<std::int64_t> ItemCollection::Query() const {
  const std::string sql = "SELECT id" + WhereClause() + OrderClause();
  Statement query(context_->db, sql.c_str());
  BindConditions(query);
  std::vector<std::int64_t> ids;
  while (query.Step()) ids.push_back(query.Int(0));
  return ids;
}

std::optional<Item> ItemCollection::GetFirst() {
  RequireFolder(context_->db, folderId_);
  // The query runs again on each call, so a restarted walk sees items added since the last one.
  snapshot_ = Query();
  next_ = 0;
  return LoadNext();
}

// Gives nothing until GetFirst has filled the snapshot.
std::optional<Item> ItemCollection::GetNext() { return LoadNext(); }

std::optional<Item> ItemCollection::LoadNext() {
  while (next_ < snapshot_.size()) {
    Statement row(context_->db, kRowSql.c_str());
    // The cursor moves before the row is read, so a vanished item is passed over: with ids 4, 7, 9
    // and 7 deleted, the call after 4 returns 9. Conditions are not tested again, so an item
    // edited during the walk still appears.
    row.Bind(1, snapshot_[next_++]).Bind(2, folderId_);
    if (row.Step()) return Item::FromRow(context_, row, 0);
  }
  return std::nullopt;
}

std::size_t ItemCollection::Count() const {
  const std::string sql = "SELECT count(*)" + WhereClause();
  Statement query(context_->db, sql.c_str());
  BindConditions(query);
  // count(*) gives one row even when nothing matches.
  query.Step();
  return static_cast<std::size_t>(query.Int(0));
}

std::vector<Item> ItemCollection::Page(std::size_t offset, std::size_t count) const {
  RequireFolder(context_->db, folderId_);
  const std::string sql =
      std::string("SELECT ") + kItemRowColumns + WhereClause() + OrderClause() + " LIMIT ? OFFSET ?";
  Statement query(context_->db, sql.c_str());
  BindConditions(query);
  // With two conditions, slots 1 to 3 are taken, so LIMIT binds at 4 and OFFSET at 5.
  const int next = 2 + static_cast<int>(conditions_.size());
  // Clamped because a larger size_t would turn negative in the cast.
  const auto limit = static_cast<std::int64_t>(std::min<std::size_t>(count, INT64_MAX));
  query.Bind(next, limit).Bind(next + 1, static_cast<std::int64_t>(std::min<std::size_t>(offset, INT64_MAX)));
  std::vector<Item> items;
  while (query.Step()) items.push_back(Item::FromRow(context_, query, 0));
  return items;
}

Item ItemCollection::Add(std::int32_t itemType) {
  if (MessageClassOfType(itemType).empty())
    ThrowStoreError(kErrInvalidArgument, "Item type " + std::to_string(itemType) + " is not known.");
  RequireFolder(context_->db, folderId_);
  return Item::New(context_, folderId_, itemType);
}

}  // namespace korvel::platform::store
