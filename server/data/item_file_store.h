// SPDX-License-Identifier: Apache-2.0
#pragma once
// Item data kept in files: one file per item, in one folder per shared folder under the item
// root ("<root><folder id>", the root text followed directly by the id).
//
// The store never follows a symbolic link below the item root, writes each file to a temporary
// file that is synced and renamed over the old one, and deletes only files of the form it
// makes ("<guid>.msz" and its own temporary files).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/session/item_data.h"

namespace korvel::server {

// A new item file under a fresh store name in its folder (one of the spares made ahead, never
// another file), written in pieces. Finish makes the bytes durable (the name already is); the
// file is removed again when the object goes without Keep() (a write that failed, a row that
// was not stored). A file left by a kill carries a name no row holds, and the start-up
// clean-up removes it.
class NewItemFile {
 public:
  ~NewItemFile();
  NewItemFile(const NewItemFile&) = delete;
  NewItemFile& operator=(const NewItemFile&) = delete;

  bool Write(const std::uint8_t* data, std::size_t length);
  // fdatasync of the file; closes it.
  bool Finish();
  // The row names the file now: it stays.
  void Keep() { kept_ = true; }
  const std::string& name() const { return name_; }

 private:
  friend class CItemFileStore;
  NewItemFile(int folderFd, int fd, std::string name) : folderFd_(folderFd), fd_(fd), name_(std::move(name)) {}

  int folderFd_;
  int fd_;
  std::string name_;
  bool kept_ = false;
};

class CItemFileStore {
 public:
  // Creates the item root (and its parents) when missing.
  explicit CItemFileStore(std::string itemRoot);
  CItemFileStore(const CItemFileStore&) = delete;
  CItemFileStore& operator=(const CItemFileStore&) = delete;

  // True for the names the store makes: 36 characters of a lower-case GUID text and ".msz".
  static bool IsStoreFileName(std::string_view name);
  // A fresh name of that form.
  static std::string NewStoreFileName();

  const std::string& ItemRoot() const { return root_; }
  // "<root><id>": the folder of a shared folder's items.
  std::string FolderDirectory(std::int32_t folderId) const;

  // Folder id 0 or above: the folder of its items becomes current and is created (one level)
  // when missing. False when it cannot be made or is not a real directory (a symbolic link is
  // refused). Below 0: there is no current folder afterwards, false.
  bool SetFolderDirectory(std::int32_t folderId);
  // Non-empty name: the file name becomes "<name>.msz".
  void SetFileName(const std::string& name);
  // Non-empty name: the file name becomes the name as stored.
  void SetStoredName(const std::string& name);
  // "<folder>/<file name>".
  std::string GetFullPath() const;
  const std::string& GetFileName() const { return fileName_; }
  const std::string& GetFolderPath() const { return folderPath_; }

  // A new file under a fresh store name in the current folder; null (errno kept) when the
  // folder is not usable or the file cannot be made.
  std::unique_ptr<NewItemFile> CreateItemFile();
  // The regular file of that name in the current folder as a source of its bytes (of any size,
  // none among them); null when the name is not the store's or the file cannot be opened.
  // The file is opened at once: it is read whole even when it is replaced or deleted after.
  std::unique_ptr<ItemDataSource> OpenItemData(const std::string& name) const;

  // Writes the bytes as the file of that name in the current folder: a temporary file,
  // written, synced and renamed over the old one. 0, or -1 (name not of the store's form, no
  // current folder, or a write failure; the old file is then unchanged).
  int WriteItemFile(const std::string& name, const void* data, std::size_t length);
  // The two steps of WriteItemFile, for a writer that must not hold ServerLock while it writes:
  // WriteTempFile writes and syncs the bytes as a new temporary file in the current folder (0
  // with its name in temp, or -1 and nothing left); CommitTempFile renames it over the file of
  // that name in the current folder (0, or -1 and the temporary file is removed).
  int WriteTempFile(const void* data, std::size_t length, std::string& temp);
  int CommitTempFile(const std::string& temp, const std::string& name);
  // Removes a temporary file that is not to be committed.
  void DiscardTempFile(const std::string& temp);
  // The two steps of ReadItemFile, for a reader that opens under ServerLock and reads after it:
  // OpenItemFile gives a descriptor of the regular file of that name in the current folder (-1
  // when the name is not the store's or it cannot be opened); ReadOpenedItemFile reads it whole
  // with ReadItemFile's checks and closes it. A file replaced or deleted after the open is
  // still read whole in the version that was opened.
  int OpenItemFile(const std::string& name) const;
  static int ReadOpenedItemFile(int fd, std::vector<std::uint8_t>& bytes, std::size_t maxBytes = kMaxItemBytes);
  // Reads the whole file of that name from the current folder (an empty file is an item
  // without data). 0 with the bytes; -1 when the name is not of the store's form, the file is
  // missing, not a regular file, a link, larger than maxBytes, or cannot be read whole.
  int ReadItemFile(const std::string& name, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes = kMaxItemBytes);
  // Size of the regular file of that name in the current folder; 0 when missing or not ours.
  std::int64_t GetItemFileSize(const std::string& name) const;
  // Non-empty name: deletes that file of the current folder when it is one of the store's.
  // Empty name and folder id above 0: deletes the store's files in that folder's directory and
  // the directory itself when nothing else is left in it; a directory that is a symbolic link,
  // or a root that is not an absolute path, is left alone. 0 when done (or
  // nothing was there), -1 when something of ours stayed.
  int DeleteItemFile(std::int32_t folderId, const std::string& name);
  // Why the last folder removal left something (for the log); empty when nothing.
  const std::string& LastRemovalText() const { return lastRemovalText_; }

  static constexpr std::size_t kMaxItemBytes = 0x7fffffff;

 private:
  // Opens the current folder as a directory without following a link; -1 when it cannot.
  int OpenFolder() const;
  int OpenDirectory(const std::string& path) const;

  std::string root_;
  std::string folderPath_;
  std::string fileName_;
  std::string lastRemovalText_;
};

}  // namespace korvel::server
