// SPDX-License-Identifier: Apache-2.0
#pragma once
// An INI (profile) file read and written the way the settings files have always been:
// sections and keys compare without regard to case and the first match wins; values are
// trimmed and lose one pair of enclosing quotes; values are read whole, whatever their length;
// every other line (comments, blank lines, lines without '=') is kept as it stands. A change
// rewrites the whole file through a temporary file renamed over it, so that a reader never sees
// half a file; writers of the same folder are serialised by a lock on the folder.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::common {

enum class ProfileReadStatus { Ok, Missing, Unreadable };

class ProfileFile {
 public:
  explicit ProfileFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Reads the file into memory. A missing file reads as empty (Missing); a file that exists
  // but cannot be read (permission denied, a folder) is Unreadable and leaves the contents
  // empty, with the reason in error.
  ProfileReadStatus Load(std::string* error = nullptr);
  // Contents from text (tests, and the files other programs hand over).
  void Parse(std::string_view text);
  // The file's text as Save would write it.
  std::string Text() const;

  // The value, or nothing when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  // The value's leading decimal number (an optional sign, then digits; 0 when there are none),
  // or the fallback when the key is missing.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  bool HasSection(std::string_view section) const;
  // The keys and values of a section in file order (first of each key only).
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  // Sets the first matching key of the first matching section, or adds the key after the
  // section's last entry, or the section at the end of the file.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the first matching key; false when there was none.
  bool RemoveKey(std::string_view section, std::string_view key);
  // Removes the first matching section with all its lines; false when there was none.
  bool RemoveSection(std::string_view section);

  // Writes the contents to the file atomically (temporary file in the same folder, flushed,
  // renamed over the file). A new file gets mode 0644; an existing file keeps its mode.
  bool Save(std::string* error = nullptr) const;

  // Reads the file, applies the change and saves it, under the folder's writer lock, so that
  // two writers never lose each other's change. An unreadable file is not rewritten.
  static bool Update(const std::string& path, const std::function<void(ProfileFile&)>& change,
                     std::string* error = nullptr);

 private:
  struct Line {
    std::string text;  // the line as read, without its line end
  };
  // Index range of a section's lines: the header line and the lines up to the next header.
  struct SectionRange {
    std::size_t header;
    std::size_t end;
  };
  std::optional<SectionRange> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const SectionRange& range, std::string_view key) const;

  std::string path_;
  std::vector<Line> lines_;
  bool crlf_ = false;
};

}  // namespace korvel::common
