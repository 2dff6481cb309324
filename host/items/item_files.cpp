// SPDX-License-Identifier: Apache-2.0
#include "host/items/item_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/items/icalendar_file.h"
#include "host/items/mail_file.h"
#include "host/items/vcard_file.h"
#include "platform/base/utf8.h"
#include "platform/store/value.h"
#include "platform/system/replace_file.h"

namespace korvel::host::items {
namespace {

namespace store = platform::store;

// Turns files into store items and items back into files. On the way in, the extension picks a
// reader, its fields become properties, and the file's bytes are kept as an attachment whose name
// is also stored under kTagSourceFile. On the way out, ExportItem looks for that attachment and
// returns its bytes; without it, it writes a new file from the item's properties in a format
// chosen by the item type. SafeFileName shapes the names in both directions, which is what lets
// the stored name and the attachment's name match.
constexpr std::size_t kMaxNoteText = 1024 * 1024;
// Counted in bytes, not characters, and below the 255 bytes that common Linux file systems allow
// for a name.
constexpr std::size_t kMaxFileNameBytes = 200;

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char matters: std::tolower is undefined for the negative values that UTF-8 bytes
  // have as plain char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Lower case and with its dot: "Plan.ICS" gives ".ics". A name whose single dot comes first, such
// as ".ics", has no extension and so counts as kOther.
std::string Extension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Lower(name.substr(dot));
}

ItemFields NoteFields(std::string_view fileName, std::string_view bytes) {
  ItemFields fields;
  fields.itemType = store::kNoteItem;
  fields.subject = std::string(fileName);
  // Text that is too long, holds a NUL or is not UTF-8 stays out of the body; ContentFromFile
  // still attaches the bytes, so the note keeps the file itself.
  if (bytes.size() <= kMaxNoteText && bytes.find('\0') == std::string_view::npos &&
      platform::base::IsValidUtf8(bytes)) {
    fields.body = std::string(bytes);
  }
  return fields;
}

std::optional<std::string> StringProperty(const store::MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return std::nullopt;
  // get_if turns a property of another type into no value, where std::get would throw.
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

std::optional<platform::base::SystemTime> TimeProperty(const store::MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return std::nullopt;
  if (const auto* time = std::get_if<platform::base::SystemTime>(&it->second)) return *time;
  return std::nullopt;
}

}  // namespace

FileKind KindOfFile(std::string_view fileName) {
  const std::string extension = Extension(BaseName(fileName));
  if (extension == ".ics") return FileKind::kCalendar;
  if (extension == ".vcf") return FileKind::kContact;
  if (extension == ".eml") return FileKind::kMail;
  return FileKind::kOther;
}

std::optional<store::MessageContent> ContentFromFile(std::string_view fileName, std::string_view bytes,
                                                     std::string& error) {
  const std::string name = SafeFileName(BaseName(fileName), "file");
  // Tested here as well as in ImportFile, because bytes can also arrive through ImportBytes
  // without a file on disk.
  if (bytes.size() > kMaxImportBytes) {
    error = "The file is larger than " + std::to_string(kMaxImportBytes / (1024 * 1024)) + " MiB.";
    return std::nullopt;
  }
  std::optional<ItemFields> fields;
  switch (KindOfFile(name)) {
    case FileKind::kCalendar: fields = ReadICalendar(bytes, error); break;
    case FileKind::kContact: fields = ReadVCard(bytes, error); break;
    case FileKind::kMail: fields = ReadMail(bytes, error); break;
    case FileKind::kOther: fields = NoteFields(name, bytes); break;
  }
  if (!fields) return std::nullopt;
  store::MessageContent content;
  content.itemType = fields->itemType;
  content.messageClass = store::MessageClassOfType(fields->itemType);
  if (!fields->subject.empty()) content.properties[store::kTagSubject] = fields->subject;
  if (fields->start) content.properties[store::kTagStartDate] = *fields->start;
  if (fields->end) content.properties[store::kTagEndDate] = *fields->end;
  if (fields->recurring) {
    content.properties[store::kTagIsRecurring] = true;
    // A recurring item without this property is a series that has no known end.
    if (fields->recurrenceEnd) content.properties[store::kTagRecurrenceEnd] = *fields->recurrenceEnd;
  }
  content.properties[kTagSourceFile] = name;
  content.body = std::move(fields->body);
  // Must carry the same name as kTagSourceFile above, or ExportItem will not find the original
  // bytes.
  content.attachments.push_back({name, store::Bytes(bytes.begin(), bytes.end())});
  return content;
}

std::optional<store::Item> ImportBytes(store::Folder& folder, std::string_view fileName, std::string_view bytes,
                                       std::string& error) {
  // Read before anything is added to the folder, so a file that is refused leaves no item behind.
  auto content = ContentFromFile(fileName, bytes, error);
  if (!content) return std::nullopt;
  store::Item item = folder.Items().Add(content->itemType);
  item.SetContent(std::move(*content));
  item.Save();
  return item;
}

std::optional<store::Item> ImportFile(store::Folder& folder, const std::string& path, std::string& error) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + " is not a file.";
    return std::nullopt;
  }
  // Checked before the buffer below is allocated, so a huge file costs no memory.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes) {
    error = "The file is larger than " + std::to_string(kMaxImportBytes / (1024 * 1024)) + " MiB.";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  // Reads exactly the size stat gave: a file that has shrunk since then fails here, and one that
  // has grown is read up to the old size. An empty file asks for 0 bytes and passes.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    error = path + ": the file cannot be read.";
    return std::nullopt;
  }
  return ImportBytes(folder, BaseName(path), bytes, error);
}

ItemFile ExportItem(const store::Item& item) {
  const store::MessageContent& content = item.Content();
  if (auto source = StringProperty(content, kTagSourceFile)) {
    for (const store::Attachment& attachment : content.attachments) {
      if (attachment.fileName == *source) {
        return {SafeFileName(*source), std::string(attachment.data.begin(), attachment.data.end())};
      }
    }
  }
  ItemFields fields;
  fields.itemType = content.itemType;
  fields.subject = StringProperty(content, store::kTagSubject).value_or("");
  fields.start = TimeProperty(content, store::kTagStartDate);
  fields.end = TimeProperty(content, store::kTagEndDate);
  fields.body = content.body;
  const std::string stem = SafeFileName(fields.subject, "item");
  switch (content.itemType) {
    case store::kAppointmentItem:
    // Cleaned a second time because the extension can push the name over the limit: a stem of 200
    // bytes without a dot makes 204 with ".ics", and is cut to 196 plus the extension.
    case store::kTaskItem: return {SafeFileName(stem + ".ics"), WriteICalendar(fields, item.EntryID())};
    case store::kContactItem:
    case store::kDistributionListItem: return {SafeFileName(stem + ".vcf"), WriteVCard(fields)};
    case store::kMailItem:
    case store::kPostItem: return {SafeFileName(stem + ".eml"), WriteMail(fields)};
    default: {
      std::string text = fields.subject;
      // A blank line separates subject and body; without a subject the text starts with the body.
      if (!fields.body.empty()) text += (text.empty() ? "" : "\n\n") + fields.body;
      return {SafeFileName(stem + ".txt"), text};
    }
  }
}

bool WriteItemFile(const store::Item& item, const std::string& path, std::string& error) {
  const ItemFile file = ExportItem(item);
  return platform::sys::ReplaceFile(path, file.bytes, 0644, error);
}

// Makes one usable path component out of any text: separators, control characters and undecodable
// bytes become "_", leading spaces and trailing spaces or dots go. "a/b. " gives "a_b"; " .. " has
// nothing left and gives the fallback, which is returned as it stands.
std::string SafeFileName(std::string_view name, std::string_view fallback) {
  std::string safe;
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    // Moves pos past the character, which is why the loop has no step of its own.
    const char32_t cp = platform::base::DecodeUtf8(name, pos);
    if (cp < 0x20 || cp == 0x7F || cp == '/' || cp == '\\' || cp == platform::base::kReplacementChar) {
      safe.push_back('_');
    } else {
      safe.append(name.substr(start, pos - start));
    }
  }
  const auto trimmed = safe.find_first_not_of(' ');
  safe = trimmed == std::string::npos ? std::string() : safe.substr(trimmed);
  while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) safe.pop_back();
  if (safe.empty() || safe == "." || safe == "..") return std::string(fallback);
  if (safe.size() > kMaxFileNameBytes) {
    // An extension of more than 16 bytes, dot included, is treated as part of the stem and may be
    // cut away.
    const std::string extension = Extension(safe).size() <= 16 ? Extension(safe) : std::string();
    std::string stem = safe.substr(0, safe.size() - extension.size());
    // For 300 letters and ".eml" the cut is at 196, which makes 200 bytes. Should byte 196 lie
    // inside a two-byte character, the cut moves to 195 and the name has 199.
    std::size_t cut = kMaxFileNameBytes - extension.size();
    // Cut at the start of a character, never inside one.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    // The extension is taken from safe, because Extension returns it in lower case and the name
    // should keep its own letters.
    safe = stem.substr(0, cut) + safe.substr(safe.size() - extension.size());
  }
  return safe;
}

}  // namespace korvel::host::items
