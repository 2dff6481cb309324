#include <cctype>
#include <string>

#include "platform/base/clock.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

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
  bool Word(std::string_view word) {
    SkipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != std::tolower(static_cast<unsigned char>(word[i])))
        return false;
    std::size_t end = pos_ + word.size();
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
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void Skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1700 || year > 2200 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

ItemCollection::ItemCollection(std::shared_ptr<StoreContext> context, std::int64_t folderId)
    : context_(std::move(context)), folderId_(folderId) {}

ItemCollection ItemCollection::Restrict(std::string_view filter) const {
  FilterText text(filter);
  if (text.Word("SELECT")) {
    if (!text.Char('*') || !text.Word("FROM") || !text.Word("Folder") || !text.Word("WHERE"))
      BadFilter(filter, "expected SELECT * FROM Folder WHERE");
  }
  bool bracket = text.Char('[');
  const char* column = nullptr;
  if (text.Word("Start")) column = "start_key";
  else if (text.Word("End")) column = "end_key";
  else BadFilter(filter, "only Start and End can be compared");
  if (bracket && !text.Char(']')) BadFilter(filter, "missing ]");
  const char* op = nullptr;
  if (text.Char('>')) op = text.Char('=') ? ">=" : ">";
  else if (text.Char('<')) op = text.Char('=') ? "<=" : (text.Char('>') ? "<>" : "<");
  else if (text.Char('=')) op = "=";
  else BadFilter(filter, "expected a comparison");
  text.SkipBlanks();
  char quote = text.Peek();
  if (quote == '\'' || quote == '"') text.Skip();
  else quote = '\0';
  int year = text.Number(4);
  int month = text.Char('-') ? text.Number(2) : -1;
  int day = text.Char('-') ? text.Number(2) : -1;
  if (!ValidDate(year, month, day)) BadFilter(filter, "expected a date YYYY-MM-DD");
  int hour = 0, minute = 0, second = 0;
  if (text.Peek() == ' ' || text.Peek() == 'T') {
    text.Skip();
    if (std::isdigit(static_cast<unsigned char>(text.Peek()))) {
      hour = text.Number(2);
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
  if (!text.AtEnd()) BadFilter(filter, "unexpected text after the date");

  ItemCollection restricted(context_, folderId_);
  restricted.condition_ =
      Condition{column, op, ToUnixMs(base::MakeUtcTime(year, month, day, hour, minute, second))};
  return restricted;
}

std::vector<std::int64_t> ItemCollection::Query() const {
  // The column and operator come from the fixed lists above; the date is bound.
  std::string sql = "SELECT id FROM items WHERE folder_id=?";
  if (condition_) sql += std::string(" AND ") + condition_->column + " " + condition_->op + " ?";
  sql += " ORDER BY id";
  Statement query(context_->db, sql.c_str());
  query.Bind(1, folderId_);
  if (condition_) query.Bind(2, condition_->ms);
  std::vector<std::int64_t> ids;
  while (query.Step()) ids.push_back(query.Int(0));
  return ids;
}

std::optional<Item> ItemCollection::GetFirst() {
  RequireFolder(context_->db, folderId_);
  snapshot_ = Query();
  next_ = 0;
  return LoadNext();
}

std::optional<Item> ItemCollection::GetNext() { return LoadNext(); }

std::optional<Item> ItemCollection::LoadNext() {
  // Items deleted or moved away since GetFirst are passed over.
  while (next_ < snapshot_.size()) {
    std::int64_t id = snapshot_[next_++];
    Statement query(context_->db, "SELECT 1 FROM items WHERE id=? AND folder_id=?");
    query.Bind(1, id).Bind(2, folderId_);
    if (query.Step()) return Item::Load(context_, id);
  }
  return std::nullopt;
}

std::size_t ItemCollection::Count() const { return Query().size(); }

Item ItemCollection::Add(std::int32_t itemType) {
  std::string messageClass = MessageClassOfType(itemType);
  if (messageClass.empty()) ThrowStoreError(kErrInvalidArgument, "Item type " + std::to_string(itemType) + " is not known.");
  RequireFolder(context_->db, folderId_);
  Item item(context_, folderId_, NewEntryId());
  item.content_.emplace();
  item.content_->itemType = itemType;
  item.content_->messageClass = messageClass;
  return item;
}

}  // namespace korvel::platform::store
