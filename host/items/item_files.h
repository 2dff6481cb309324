// SPDX-License-Identifier: Apache-2.0
#pragma once
// Files as items and items as files: what KorvelHost's import and export do, and what
// korvel-store's put and cat do, on the personal store.
//
// Import: the file's kind follows its name's extension (any letter case): ".ics" an
// appointment (a task when the calendar holds only a to-do), ".vcf" a contact, ".eml" a mail,
// anything else a note. Subject, start and end come from the file where it has them (a note's
// subject is the file's name, its body the file's text when that is UTF-8 text of at most
// 1 MiB). The file itself goes with the item as an attachment of its name, marked as the
// item's source file (property kTagSourceFile), so that exporting or opening the item gives
// back the very bytes imported. A file that does not read as its kind is refused with a reason
// and nothing is saved.
//
// Export: the item's source file when it has one; otherwise a file in the format of its type
// (appointments and tasks .ics, contacts .vcf, mail and posts .eml, anything else .txt) made
// from its subject, times and body.
//
// Threads: the store's rule (the caller's handle, the caller's thread). Errors: StoreError from
// the store passes through; file and format failures come back as texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/store.h"

namespace korvel::host::items {

// The largest file imported: what one item may carry to the server.
inline constexpr std::uint64_t kMaxImportBytes = 256ull * 1024 * 1024;
// The file name of the attachment that holds the file an item was made from.
inline constexpr std::uint32_t kTagSourceFile = 0x7F10001F;

enum class FileKind { kCalendar, kContact, kMail, kOther };
FileKind KindOfFile(std::string_view fileName);

// The content a file makes, or nothing with the reason.
std::optional<platform::store::MessageContent> ContentFromFile(std::string_view fileName, std::string_view bytes,
                                                               std::string& error);

// A new item in the folder made from the file at path (saved), or nothing with the reason.
std::optional<platform::store::Item> ImportFile(platform::store::Folder& folder, const std::string& path,
                                                std::string& error);
// The same from bytes that came with a name (dropped data, tests).
std::optional<platform::store::Item> ImportBytes(platform::store::Folder& folder, std::string_view fileName,
                                                 std::string_view bytes, std::string& error);

struct ItemFile {
  std::string fileName;  // safe as a file name (SafeFileName)
  std::string bytes;
};
ItemFile ExportItem(const platform::store::Item& item);
// Writes ExportItem's bytes to path (temporary file and rename): false with the reason.
bool WriteItemFile(const platform::store::Item& item, const std::string& path, std::string& error);

// A name that is safe as the last part of a path: no '/', no control characters, not "." or
// "..", at most 200 bytes (the extension kept); empty names become fallback.
std::string SafeFileName(std::string_view name, std::string_view fallback = "item");

}  // namespace korvel::host::items
