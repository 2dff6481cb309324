// SPDX-License-Identifier: Apache-2.0
// The folder and item subcommands: what a person does in the shell, on the store file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "addin/addin_settings.h"
#include "addin/sync/folder_tree.h"
#include "tools/korvel-store/commands.h"

namespace korvel::tools {
namespace {

namespace store = platform::store;

// The parent's path and the last name of a path.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
  // "/a/b/c" gives "/a/b" and "c", and "/a" gives "/" and "a". The root has no parts and so no
  // last name, which is why it is refused.
  const std::vector<std::string> parts = SplitFolderPath(path);
  if (parts.empty()) throw ToolError("The root folder cannot be named here.");
  std::string parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
  return {parent.empty() ? "/" : parent, parts.back()};
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A store refusal as the person's error.
template <typename F>
void Store(const std::string& what, F&& change) {
  // Only a StoreError is translated. A ToolError raised inside change passes through with its own
  // text and exit status.
  try {
    change();
  } catch (const store::StoreError& e) {
    throw ToolError(what + ": " + e.what(), kExitFailed);
  }
}

// Shared by share and unshare. It finds the folder by path in the store, then by entry id in the
// add-in's tree, where the tick is set. No server is contacted here; access asks for a
// synchronisation after the share for that reason.
int SetTick(StoreTool& tool, const CommandLine& line, bool shared) {
  store::Folder folder = tool.Folder(line.words.at(0));
  addin::AddinSettings settings = tool.config().Snapshot();
  addin::CFolderTree tree(settings);
  if (tree.Init(tool.store()) != 0) throw ToolError("The folders of the personal store cannot be read.", kExitFailed);
  addin::TreeNode* node = tree.FindTreeNode(folder.EntryID());
  if (!node || !tree.SetShareTick(node, shared))
    throw ToolError(line.words.at(0) + " is not a folder of your own: only those are shared.");
  return 0;
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // The order matters: fstat runs only on a descriptor that was opened. When open failed nothing
  // is closed, so errno still holds its reason for the message.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    throw ToolError("Cannot read the file " + path + ": " + (fd < 0 ? std::strerror(errno) : "not a file") + ".");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any data came is no error; the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may overwrite errno, so the reason is kept first.
      const int error = errno;
      ::close(fd);
      throw ToolError("Cannot read the file " + path + ": " + std::strerror(error) + ".");
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

int RunList(StoreTool& tool, const CommandLine& line) {
  const std::string path = line.words.empty() ? "/" : line.words[0];
  store::Folder folder = tool.Folder(path);
  store::FolderCollection folders = folder.Folders();
  for (auto sub = folders.GetFirst(); sub; sub = folders.GetNext()) std::printf("%s/\n", sub->Name().c_str());
  store::ItemCollection items = folder.Items();
  // The entry id comes first and a tab after it, so a script can cut it out and hand it to cat,
  // edit, mv or rm.
  for (const store::Item& item : items.Page(0, items.Count()))
    std::printf("%s\t%s\n", item.EntryID().c_str(), item.Subject().c_str());
  return 0;
}

int RunMakeFolder(StoreTool& tool, const CommandLine& line) {
  const auto [parentPath, name] = SplitLast(line.words.at(0));
  store::Folder parent = tool.Folder(parentPath);
  // Checked before Add so that the message can name the full path as it was typed.
  if (parent.Folders().Find(name)) throw ToolError("There is a folder " + line.words[0] + " already.");
  Store("Cannot make " + line.words[0], [&] { parent.Folders().Add(name, line.Get("--class", "IPF.Note")); });
  return 0;
}

// Handles three cases: an item into a folder, a folder into an existing folder, and a folder to a
// new path, which may move it, rename it or both.
int RunMove(StoreTool& tool, const CommandLine& line) {
  const std::string& source = line.words.at(0);
  const std::string& target = line.words.at(1);
  // The leading slash alone decides: a source without it is taken as an item's entry id.
  if (source.empty() || source.front() != '/') {
    store::Item item = tool.Item(source);
    store::Folder folder = tool.Folder(target);
    Store("Cannot move the item", [&] { item.MoveTo(folder); });
    return 0;
  }
  store::Folder folder = tool.Folder(source);
  // An existing target means "into it" under the old name: with /c present, "mv /a/b /c" gives
  // /c/b.
  if (auto into = tool.FindFolder(target)) {
    if (into->Folders().Find(folder.Name())) throw ToolError("There is a folder " + folder.Name() + " in " + target + " already.");
    Store("Cannot move " + source, [&] { folder.MoveTo(*into); });
    return 0;
  }
  // "mv /a/b /c/d": below /c, named d.
  const auto [parentPath, name] = SplitLast(target);
  store::Folder parent = tool.Folder(parentPath);
  if (parent.Folders().Find(name)) throw ToolError("There is a folder " + target + " already.");
  Store("Cannot move " + source, [&] {
    auto current = folder.Parent();
    // The move is skipped for a plain rename such as "mv /a/b /a/d". Otherwise the folder arrives
    // in the new parent under its old name first: if /c already has a b, "mv /a/b /c/d" would
    // collide there, so kRename lets it in and SetName then gives it the name d.
    if (!current || current->EntryID() != parent.EntryID()) folder.MoveTo(parent, store::OnNameCollision::kRename);
    folder.SetName(name);
  });
  return 0;
}

int RunRemoveFolder(StoreTool& tool, const CommandLine& line) {
  store::Folder folder = tool.Folder(line.words.at(0));
  Store("Cannot delete " + line.words[0], [&] { folder.Delete(store::kDeleteMoveToDeletedItems); });
  return 0;
}

int RunPut(StoreTool& tool, const CommandLine& line) {
  store::Folder folder = tool.Folder(line.words.at(0));
  // Read before the item is added, so a file that cannot be read leaves no empty item behind.
  std::string bytes = ReadFileBytes(line.words.at(1));
  std::string entryId;
  Store("Cannot put the file into " + line.words[0], [&] {
    // The item type comes from the folder instead of being fixed here.
    store::Item item = folder.Items().Add(folder.DefaultItemType());
    item.SetSubject(line.Get("--subject", BaseName(line.words[1])));
    item.SetBody(std::move(bytes));
    item.Save();
    // Read after Save and carried out of the lambda, so the id is printed only when the item has
    // been stored.
    entryId = item.EntryID();
  });
  std::printf("%s\n", entryId.c_str());
  return 0;
}

int RunCat(StoreTool& tool, const CommandLine& line) {
  store::Item item = tool.Item(line.words.at(0));
  // The body is copied inside Store, so a read error is reported before any output. It is written
  // by length and without an added line end, which keeps null bytes and makes the output equal the
  // content.
  std::string body;
  Store("Cannot read the item", [&] { body = item.Body(); });
  std::fwrite(body.data(), 1, body.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}

// Replaces only the body; the subject stays even when the new file has another name. The item and
// the file are both fetched before the change begins.
int RunEdit(StoreTool& tool, const CommandLine& line) {
  store::Item item = tool.Item(line.words.at(0));
  std::string bytes = ReadFileBytes(line.words.at(1));
  Store("Cannot change the item", [&] {
    item.SetBody(std::move(bytes));
    item.Save();
  });
  return 0;
}

int RunRemove(StoreTool& tool, const CommandLine& line) {
  store::Item item = tool.Item(line.words.at(0));
  // Asks for the move to the deleted items, as rmdir does for folders, rather than for a final
  // removal.
  Store("Cannot delete the item", [&] { item.Delete(store::kDeleteMoveToDeletedItems); });
  return 0;
}

int RunShare(StoreTool& tool, const CommandLine& line) { return SetTick(tool, line, true); }
int RunUnshare(StoreTool& tool, const CommandLine& line) { return SetTick(tool, line, false); }

}  // namespace korvel::tools
