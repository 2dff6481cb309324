// SPDX-License-Identifier: Apache-2.0
#include "platform/host/addin_manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <variant>

#include "platform/base/name_compare.h"
#include "platform/system/replace_file.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::host {
namespace {

constexpr std::string_view kExtension = ".addin";
// Upper limit for reading one manifest, 65536 bytes; a file of exactly that size is still
// accepted.
constexpr std::size_t kMaxManifestBytes = 64 * 1024;

using Field = std::variant<std::string AddinManifest::*, int AddinManifest::*, bool AddinManifest::*>;

// Ties a section and key to the member that holds the value. Formatting, parsing and the check
// before writing all walk this one table, so a new value needs only a row here. Two rows may name
// the same member.
struct KeyRow {
  const char* section;
  const char* key;
  Field field;
};

// Every value of a manifest, in the order it is written.
const KeyRow kKeys[] = {
    {"AddIn", "ProgID", &AddinManifest::progId},
    {"AddIn", "FriendlyName", &AddinManifest::friendlyName},
    {"AddIn", "Description", &AddinManifest::description},
    {"AddIn", "LoadBehavior", &AddinManifest::loadBehavior},
    {"AddIn", "CommandLineSafe", &AddinManifest::commandLineSafe},
    {"Class", "CLSID", &AddinManifest::classId},
    {"Class", "Name", &AddinManifest::className},
    {"Class", "ProgID", &AddinManifest::versionedProgId},
    {"Class", "VersionIndependentProgID", &AddinManifest::progId},
    {"Class", "CurVer", &AddinManifest::versionedProgId},
    {"Class", "Programmable", &AddinManifest::programmable},
    {"Class", "InprocServer32", &AddinManifest::modulePath},
    {"Class", "ThreadingModel", &AddinManifest::threadingModel},
    {"Class", "TypeLib", &AddinManifest::typeLibId},
    {"AppID", "AppID", &AddinManifest::appId},
    {"AppID", "Name", &AddinManifest::appName},
    {"AppID", "Module", &AddinManifest::moduleName},
    {"TypeLib", "TypeLib", &AddinManifest::typeLibId},
    {"TypeLib", "Name", &AddinManifest::typeLibName},
    {"TypeLib", "Version", &AddinManifest::typeLibVersion},
    {"TypeLib", "HelpString", &AddinManifest::typeLibHelp},
};

// The '\r' is cut as well, so files with CRLF line ends parse the same. The result is a view into
// text and lives no longer than it.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Gives the written form of a member; booleans become 1 or 0, the two forms TakeValue accepts for
// them.
std::string ValueText(const AddinManifest& manifest, const Field& field) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = manifest.*member;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) return value;
        else if constexpr (std::is_same_v<T, bool>) return value ? "1" : "0";
        else return std::to_string(value);
      },
      field);
}

// The type of the member decides how text is read. On false the member keeps its earlier value.
bool TakeValue(AddinManifest& manifest, const Field& field, std::string_view text) {
  return std::visit(
      [&](auto member) -> bool {
        auto& value = manifest.*member;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          value.assign(text);
          return true;
        } else {
          // strtol needs a terminated string, and text is a view into the middle of the manifest.
          const std::string digits(text);
          char* end = nullptr;
          // strtol sets errno on overflow but does not clear it on success, so a stale value would
          // look like a failure.
          errno = 0;
          const long number = std::strtol(digits.c_str(), &end, 10);
          // An empty text needs its own test because strtol stops at its end without complaint.
          // The explicit range matters where long has 64 bits: 2147483648 converts cleanly there
          // but does not fit an int.
          if (digits.empty() || *end != '\0' || errno != 0 || number < -2147483647L - 1 || number > 2147483647L) {
            return false;
          }
          if constexpr (std::is_same_v<T, bool>) {
            if (number != 0 && number != 1) return false;
            value = number == 1;
          } else {
            value = static_cast<int>(number);
          }
          return true;
        }
      },
      field);
}

// Without a slash or a leading dot the name stays inside the manifest folder, and ManifestFiles,
// which skips names starting with a dot, can find it again.
bool IsFileNameProgId(std::string_view progId) {
  if (progId.empty() || progId.front() == '.') return false;
  return std::all_of(progId.begin(), progId.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// The text of a manifest file. Only a regular file is read: a directory, a device or a pipe
// of that name is refused without waiting for it.
std::optional<std::string> ReadSmallFile(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps open from waiting for a writer when the path is a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info{};
  // Checks the opened descriptor and not the path, so the file examined is the one that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "it is not a file";
    return std::nullopt;
  }
  // One byte more than the limit, so that a file of 65536 bytes can be told from a longer one
  // without reading the rest.
  std::string text(kMaxManifestBytes + 1, '\0');
  std::size_t size = 0;
  // read may return less than asked for, so it is repeated until end of file or a full buffer.
  while (size < text.size()) {
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is taken before close, which may change errno.
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (size > kMaxManifestBytes) {
    error = "larger than " + std::to_string(kMaxManifestBytes) + " bytes";
    return std::nullopt;
  }
  text.resize(size);
  return text;
}

// The names of the manifest files of a folder, in name order; none when it does not exist.
std::vector<std::string> ManifestFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened for another reason also counts as empty.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    // The size test is strict, so a file called just ".addin" is not a manifest.
    if (name.size() > kExtension.size() && name.ends_with(kExtension) && name.front() != '.') {
      // The name is copied because the next readdir may overwrite the entry.
      names.emplace_back(name);
    }
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result the same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// For the machine scope the environment variable replaces the default folder; set but empty, it
// counts as unset.
std::string ManifestFolder(RegistrationScope scope) {
  if (scope == RegistrationScope::kUser) return sys::UserDataFolder() + "/KorvelHost/addins";
  const char* machine = std::getenv("KORVEL_HOST_MACHINE_ADDINS");
  if (machine && *machine) return machine;
  return "/usr/share/KorvelHost/addins";
}

// An empty result means that progId cannot be a file name; callers must test for it before using
// the path.
std::string ManifestPath(RegistrationScope scope, std::string_view progId) {
  if (!IsFileNameProgId(progId)) return {};
  return ManifestFolder(scope) + "/" + std::string(progId) + std::string(kExtension);
}

// Walks kKeys in order and starts a section whenever the name changes, so rows of one section must
// stay together in the table or its header would be written twice. A member named by two rows is
// written under both keys.
std::string FormatManifest(const AddinManifest& manifest) {
  std::ostringstream out;
  out << "# The registration of an add-in module for KorvelHost, written by the module.\n";
  std::string_view section;
  for (const KeyRow& row : kKeys) {
    if (section != row.section) {
      out << (section.empty() ? "" : "\n") << '[' << row.section << "]\n";
      section = row.section;
    }
    out << row.key << '=' << ValueText(manifest, row.field) << '\n';
  }
  return out.str();
}

// Reads line by line and stops at the first error, returning nothing and a message with the line
// number. Keys may come in any order, and members without a line keep the defaults of
// AddinManifest.
std::optional<AddinManifest> ParseManifest(std::string_view text, std::string& error) {
  AddinManifest manifest;
  std::string section;
  std::set<std::pair<std::string, std::string>> seen;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // The last line may lack a line end. npos + 1 would wrap to 0 and give the same text again, so
    // the loop would not finish.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Comments take whole lines only; a '#' later in a line belongs to the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Also refuses a lone "[", so the line has at least two characters when size() - 2 is taken
      // below.
      if (line.back() != ']') {
        error = where + "a section name must end with ']'";
        return std::nullopt;
      }
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      const bool known = std::any_of(std::begin(kKeys), std::end(kKeys),
                                     [&](const KeyRow& row) { return base::NamesEqual(row.section, section); });
      if (!known) {
        error = where + "unknown section [" + section + "]";
        return std::nullopt;
      }
      continue;
    }
    // The first '=' divides the line, so a value may contain more of them: "Description=a=b" gives
    // "a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = where + "expected Key=Value";
      return std::nullopt;
    }
    const std::string key(Trim(line.substr(0, equals)));
    const std::string_view value = Trim(line.substr(equals + 1));
    // Before the first header section is empty and matches no row, so a key there ends in the
    // "outside a section" error.
    const KeyRow* row = nullptr;
    for (const KeyRow& r : kKeys) {
      if (base::NamesEqual(r.section, section) && base::NamesEqual(r.key, key)) row = &r;
    }
    if (!row) {
      error = where + "unknown key \"" + key + "\"" + (section.empty() ? " outside a section" : " in [" + section + "]");
      return std::nullopt;
    }
    // Remembers the table's spelling, not the file's, so two spellings that NamesEqual treats as
    // one key count as a repeat. Keys of different sections that share a member are not repeats;
    // the later line sets it.
    if (!seen.insert({row->section, row->key}).second) {
      error = where + "\"" + key + "\" given twice in [" + section + "]";
      return std::nullopt;
    }
    if (!TakeValue(manifest, row->field, value)) {
      error = where + "\"" + std::string(value) + "\" is not a valid value of " + key;
      return std::nullopt;
    }
  }
  // Checked after the loop because the keys may stand anywhere. A key given with an empty value
  // counts as missing too.
  for (auto [field, name] : {std::pair{&AddinManifest::progId, "ProgID"}, {&AddinManifest::classId, "CLSID"},
                             {&AddinManifest::modulePath, "InprocServer32"}}) {
    if ((manifest.*field).empty()) {
      error = std::string("the manifest has no ") + name;
      return std::nullopt;
    }
  }
  return manifest;
}

// The name and all values are checked before anything on disk is touched, so a refused manifest
// leaves an existing file as it was.
HResult WriteManifest(RegistrationScope scope, const AddinManifest& manifest, std::string& error) {
  const std::string path = ManifestPath(scope, manifest.progId);
  if (path.empty()) {
    error = "the ProgID \"" + manifest.progId + "\" cannot name a manifest file";
    return kErrCannotRegister;
  }
  for (const KeyRow& row : kKeys) {
    // The format has no escapes: a value "x\n[AppID]" would be read back as a value followed by a
    // new section.
    if (ValueText(manifest, row.field).find_first_of("\r\n") != std::string::npos) {
      error = std::string("the value of ") + row.key + " holds a line break";
      return kErrCannotRegister;
    }
  }
  const std::string folder = ManifestFolder(scope);
  if (!sys::MakeFolders(folder)) {
    error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return kErrCannotRegister;
  }
  if (!sys::ReplaceFile(path, FormatManifest(manifest), 0644, error, sys::ExistingMode::kReplace)) {
    error = path + ": " + error;
    return kErrCannotRegister;
  }
  return kOk;
}

// Removing a registration that is not there succeeds, so the call can be repeated.
HResult RemoveManifest(RegistrationScope scope, std::string_view progId, std::string& error) {
  const std::string path = ManifestPath(scope, progId);
  if (path.empty()) {
    error = "the ProgID \"" + std::string(progId) + "\" cannot name a manifest file";
    return kErrCannotRegister;
  }
  // No file, or no folder for one: nothing is registered.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    error = path + ": " + std::strerror(errno);
    return kErrCannotRegister;
  }
  return kOk;
}

// The user folder must come first: its names fill userNames, which then hides machine files of the
// same name. A user file hides its counterpart even when it fails to parse, since its name is
// noted before it is read.
std::vector<FoundManifest> FindManifests() {
  std::vector<FoundManifest> found;
  std::set<std::string> userNames;
  for (RegistrationScope scope : {RegistrationScope::kUser, RegistrationScope::kMachine}) {
    const std::string folder = ManifestFolder(scope);
    for (const std::string& name : ManifestFiles(folder)) {
      if (scope == RegistrationScope::kUser) userNames.insert(name);
      else if (userNames.count(name)) continue;
      FoundManifest entry;
      entry.scope = scope;
      entry.path = folder + "/" + name;
      std::string error;
      if (auto text = ReadSmallFile(entry.path, error)) {
        entry.manifest = ParseManifest(*text, error);
        const std::string stem = name.substr(0, name.size() - kExtension.size());
        // WriteManifest and RemoveManifest derive the path from the ProgID, so "My.Addin.addin"
        // must hold exactly "My.Addin", or removal by ProgID would look for a different file.
        if (entry.manifest && entry.manifest->progId != stem) {
          entry.manifest.reset();
          error = "its ProgID is not the file's name";
        }
      }
      // A file that could not be used is still listed, with no manifest and the reason here, so
      // the caller can report it.
      entry.error = error;
      found.push_back(std::move(entry));
    }
  }
  return found;
}

}  // namespace korvel::platform::host
