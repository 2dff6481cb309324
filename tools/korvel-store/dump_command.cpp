// SPDX-License-Identifier: Apache-2.0
// korvel-store dump: the store's folder tree and items as JSON, each item with the SHA-256 of
// its content (its body: the bytes `cat` prints), so that two stores can be compared.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "addin/sync/item_payload.h"
#include "platform/base/utf8.h"
#include "tools/korvel-store/commands.h"

namespace korvel::tools {
namespace {

namespace store = platform::store;

// A JSON string of UTF-8 text; malformed bytes become U+FFFD.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  // The loop has no step of its own: DecodeUtf8 moves at past the bytes it has decoded.
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = platform::base::DecodeUtf8(text, at);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
          out += escaped;
        } else {
          platform::base::AppendUtf8(out, cp);
        }
    }
  }
  return out + "\"";
}

struct ItemLine {
  std::string subject;
  std::string sha256;
  std::string json;
};

// Appends one folder as a JSON object, its subfolders by recursion before its items. The object
// ends without a comma or line break, because the caller puts the separators between siblings. The
// indent is two spaces a level, so depth 2 gives four.
void DumpFolder(const store::Folder& folder, int depth, std::string& out) {
  const std::string indent(2 * depth, ' ');
  out += indent + "{\"name\": " + JsonText(folder.Name()) + ",\n";
  out += indent + " \"folders\": [";
  store::FolderCollection folders = folder.Folders();
  bool first = true;
  for (auto sub = folders.GetFirst(); sub; sub = folders.GetNext()) {
    out += first ? "\n" : ",\n";
    first = false;
    DumpFolder(*sub, depth + 1, out);
  }
  // first is still true here when the folder has no subfolders, and the array then closes on the
  // same line as "[],".
  out += first ? "],\n" : "\n" + indent + " ],\n";
  std::vector<ItemLine> items;
  store::ItemCollection collection = folder.Items();
  for (auto item = collection.GetFirst(); item; item = collection.GetNext()) {
    ItemLine line;
    line.subject = item->Subject();
    const std::string& body = item->Body();
    line.sha256 = addin::Sha256Hex(body.data(), body.size());
    line.json = "{\"entryId\": " + JsonText(item->EntryID()) + ", \"subject\": " + JsonText(line.subject) +
                ", \"size\": " + std::to_string(body.size()) + ", \"sha256\": \"" + line.sha256 + "\"}";
    items.push_back(std::move(line));
  }
  // The items are put in an order that doesn't depend on how the store returns them: by subject,
  // then by content hash. The JSON text, which begins with the entry id, only decides between
  // items equal in both. Two stores whose entry ids differ can thus still be compared item by
  // item. Folders keep the order of their collection.
  std::sort(items.begin(), items.end(), [](const ItemLine& a, const ItemLine& b) {
    return a.subject != b.subject ? a.subject < b.subject : a.sha256 != b.sha256 ? a.sha256 < b.sha256 : a.json < b.json;
  });
  out += indent + " \"items\": [";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n" : "\n") + indent + "  " + items[i].json;
  out += items.empty() ? "]}" : "\n" + indent + " ]}";
}

}  // namespace

// The whole text is built before the first byte is written, so a store that fails halfway leaves
// no partial JSON on stdout.
int RunDump(StoreTool& tool, const CommandLine&) {
  std::string out;
  try {
    DumpFolder(tool.store().RootFolder(), 0, out);
  } catch (const store::StoreError& e) {
    throw ToolError(std::string("The personal store cannot be read: ") + e.what(), kExitFailed);
  }
  out += "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}

}  // namespace korvel::tools
