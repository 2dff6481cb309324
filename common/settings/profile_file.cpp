// SPDX-License-Identifier: Apache-2.0
#include "common/settings/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/system/file_modes.h"
#include "platform/system/replace_file.h"

namespace korvel::common {
namespace {

// A settings file holds a few dozen lines; anything far larger is not one.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// Keeps a settings file as a list of raw lines and parses a line again whenever it is asked about,
// so comments and odd lines survive a rewrite. Load reads the bytes and hands them to Parse;
// lookups go through FindSection and then FindKey, and the editing methods change the same list in
// memory. Nothing reaches the disk until Save writes the result of Text. Update runs Load, the
// caller's change and Save under one folder lock, which Save called on its own does not take.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only A to Z are folded; bytes of non-ASCII letters pass unchanged, whatever the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Section and key names compare without regard to ASCII case, as profile files always did.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// "[name]" (after trimming) gives the name; any other line gives nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // The first ']' ends the name and the rest of the line is ignored: "[A] ; note" gives "A", and
  // "[]" gives an empty name.
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// "key=value": the trimmed key and the value part; comment lines and lines without '=' give
// nothing.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  // A line starting with '[' is never a key, even when it lacks the ']' that would make it a
  // header, as in "[a=b".
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const std::size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits, so "k=ab==" gives the value "ab==". The value may still start with
  // blanks; CleanValue removes them.
  return std::make_pair(Trim(trimmed.substr(0, eq)), trimmed.substr(eq + 1));
}

std::string CleanValue(std::string_view value) {
  value = Trim(value);
  // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes survive,
  // because trimming happens before the quotes go.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// One lock for the writers of one folder: an flock on the folder itself (no extra files) keeps
// other processes out; the mutex orders this process's own threads.
class FolderWriteLock {
 public:
  // The mutex is taken through guard_ before the folder is opened and locked. It is not recursive,
  // so code holding this lock must not construct a second one on the same thread.
  explicit FolderWriteLock(const std::string& folder) : guard_(Mutex()) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      // A signal can interrupt the wait for the lock; only that case is tried again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // Closing the descriptor gives up the flock. This body runs before guard_ is destroyed, so the
  // next thread gets the mutex only after the file lock is gone.
  ~FolderWriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

 private:
  // One mutex serves the whole process, so writers of different folders also wait for each other
  // here.
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace

ProfileReadStatus ProfileFile::Load(std::string* error) {
  // Cleared first, so that every failing return leaves an empty file rather than the contents of
  // an earlier Load.
  lines_.clear();
  crlf_ = false;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ProfileReadStatus::Missing;
    SetError(error, "cannot read " + path_ + ": " + std::strerror(errno));
    return ProfileReadStatus::Unreadable;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the cause of the read failure is kept first.
      const int saved = errno;
      ::close(fd);
      SetError(error, "cannot read " + path_ + ": " + std::strerror(saved));
      return ProfileReadStatus::Unreadable;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each block, so memory use stops at the limit plus at most one buffer, even if
    // the file grows while it is read.
    if (text.size() > kMaxFileSize) {
      ::close(fd);
      SetError(error, "cannot read " + path_ + ": the file is larger than a settings file can be");
      return ProfileReadStatus::Unreadable;
    }
  }
  ::close(fd);
  Parse(text);
  return ProfileReadStatus::Ok;
}

void ProfileFile::Parse(std::string_view text) {
  lines_.clear();
  // A UTF-8 byte-order mark is not part of the first line.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t firstEnd = text.find('\n');
  // The first line end decides for the whole file: "a\r\nb\n" is written back with "\r\n" after
  // both lines. Text without a line break gets "\n".
  crlf_ = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(Line{std::string(line)});
    // Steps over the '\n'. "a\nb" and "a\nb\n" both give two lines, so Text adds a final line end
    // where the file had none.
    start = end + 1;
  }
}

std::string ProfileFile::Text() const {
  std::string out;
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const Line& line : lines_) {
    out += line.text;
    out += eol;
  }
  return out;
}

std::optional<ProfileFile::SectionRange> ProfileFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i].text);
    if (!name || !SameName(*name, section)) continue;
    // The end is one past the last line of the section: for the lines "[A]", "x=1", "[B]", section
    // A has header 0 and end 2. A later section of the same name is not looked at.
    std::size_t end = i + 1;
    while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// The result is an index into lines_, not into the section, and holds only until a line is
// inserted or erased.
std::optional<std::size_t> ProfileFile::FindKey(const SectionRange& range, std::string_view key) const {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const auto kv = KeyValue(lines_[i].text);
    if (kv && SameName(kv->first, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileFile::Get(std::string_view section, std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  const auto index = FindKey(*range, key);
  if (!index) return std::nullopt;
  // FindKey returns only lines that KeyValue accepted, so the result can be dereferenced without a
  // test.
  return CleanValue(KeyValue(lines_[*index].text)->second);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto value = Get(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  const auto value = Get(section, key);
  if (!value) return fallback;
  std::string_view text = *value;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long number = 0;
  // Reading stops at the first non-digit: "12abc" gives 12 and "abc" gives 0, not the fallback.
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    // Leaving the loop at once keeps the long long from overflowing on a long run of digits.
    if (number > 0x7fffffffLL) break;
  }
  // Out-of-range numbers are clamped: "9999999999" gives 2147483647, and with a minus sign
  // -2147483647.
  if (number > 0x7fffffffLL) number = 0x7fffffffLL;
  return static_cast<int>(negative ? -number : number);
}

bool ProfileFile::HasSection(std::string_view section) const { return FindSection(section).has_value(); }

std::vector<std::pair<std::string, std::string>> ProfileFile::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto range = FindSection(section);
  if (!range) return out;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const auto kv = KeyValue(lines_[i].text);
    if (!kv) continue;
    bool seen = false;
    // Keeps the first of repeated keys, the same one Get would return.
    for (const auto& entry : out) seen = seen || SameName(entry.first, kv->first);
    if (!seen) out.emplace_back(std::string(kv->first), CleanValue(kv->second));
  }
  return out;
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text(value);
  // A line break in a value would start a new line of the file: it is not stored.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string line = std::string(key) + "=" + text;
  auto range = FindSection(section);
  if (!range) {
    // A blank line sets the new section apart, unless the file is empty or already ends with one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(Line{"[" + std::string(section) + "]"});
    lines_.push_back(Line{std::move(line)});
    return;
  }
  if (const auto index = FindKey(*range, key)) {
    // The key keeps the spelling the file gave it.
    lines_[*index].text = std::string(KeyValue(lines_[*index].text)->first) + "=" + text;
    return;
  }
  // After the section's last non-blank line, so that the blank line before the next section stays.
  std::size_t at = range->end;
  while (at > range->header + 1 && Trim(lines_[at - 1].text).empty()) --at;
  // With "[A]", "x=1", a blank line and "[B]", the position goes back from 3 to 2, so the new key
  // lands directly under "x=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(line)});
}

bool ProfileFile::RemoveKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return false;
  bool removed = false;
  // Runs backwards so that an erase shifts only lines already visited. The header itself is never
  // reached.
  for (std::size_t i = range->end; i > range->header + 1; --i) {
    const auto kv = KeyValue(lines_[i - 1].text);
    if (kv && SameName(kv->first, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      removed = true;
    }
  }
  return removed;
}

bool ProfileFile::RemoveSection(std::string_view section) {
  const auto range = FindSection(section);
  if (!range) return false;
  // Comments and blank lines up to the next header belong to the section and go with it.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  return true;
}

bool ProfileFile::Save(std::string* error) const {
  // The new file keeps the old one's mode and owner (the console may run as another account
  // than the server that reads the file); a new one is shared with the group.
  std::string reason;
  if (!platform::sys::ReplaceFile(path_, Text(), platform::sys::kSharedFileMode, reason)) {
    SetError(error, reason);
    return false;
  }
  return true;
}

bool ProfileFile::Update(const std::string& path, const std::function<void(ProfileFile&)>& change, std::string* error) {
  FolderWriteLock lock(FolderOf(path));
  ProfileFile file(path);
  // A missing file goes on as an empty one and is created by Save. An unreadable one must stop
  // here, since saving would replace its contents with the change alone.
  if (file.Load(error) == ProfileReadStatus::Unreadable) return false;
  change(file);
  return file.Save(error);
}

}  // namespace korvel::common
