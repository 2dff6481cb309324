#pragma once
// The personal store: one SQLite file per user, reached through a session.
//
// Object shapes: Session -> Store -> Folder (Fields, FolderCollection, ItemCollection) -> Item
// (Fields, AttachmentCollection, SaveAs/Import). Objects are handles: copies refer to the same
// stored object. Every failure raises StoreError (store_error.h).
//
// Threads: a Store and every object reached from it belong to one thread at a time. Another
// thread takes its own handle with Store::OpenHandle(); handles on one file see each other's
// saved changes.
//
// Changes: an item holds all of its changes in memory until Save (an item dropped unsaved
// loses them); folder Fields puts are held until the folder's Save. A folder's name, move,
// deletion and home page take effect at once. Every write is one transaction.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/store/message_file.h"
#include "platform/store/store_error.h"
#include "platform/store/value.h"

namespace korvel::platform::store {

struct StoreContext;
class Folder;
class Item;

// Item types (a folder's DefaultItemType and ItemCollection::Add).
enum ItemType : std::int32_t {
  kMailItem = 0,
  kAppointmentItem = 1,
  kContactItem = 2,
  kTaskItem = 3,
  kJournalItem = 4,
  kNoteItem = 5,
  kPostItem = 6,
  kDistributionListItem = 7,
};

// Default folder numbers of GetDefaultFolder.
enum DefaultFolder : int {
  kFolderDeletedItems = 3,
  kFolderOutbox = 4,
  kFolderSentMail = 5,
  kFolderInbox = 6,
  kFolderCalendar = 9,
  kFolderContacts = 10,
  kFolderJournal = 11,
  kFolderNotes = 12,
  kFolderTasks = 13,
  kFolderDrafts = 16,
};

// The only message-file type of SaveAs and Import.
inline constexpr int kMessageFileType = 3;

// Item::Delete flags: 0 and 1 move the item to Deleted Items (an item already there is
// deleted for good); 2 deletes it for good at once.
inline constexpr int kDeleteMoveToDeletedItems = 0;
inline constexpr int kDeletePermanently = 2;

// The item type of a container class ("IPF.Appointment" -> 1, ...; unknown -> 0).
std::int32_t ItemTypeOfContainerClass(std::string_view containerClass);

class FolderCollection {
 public:
  std::optional<Folder> GetFirst();
  // The next sub-folder, or nothing at the end.
  std::optional<Folder> GetNext();
  std::size_t Count() const;
  // The sub-folder of that name, compared without regard to case; raises kErrNotFound.
  Folder Item(std::string_view name) const;
  std::optional<Folder> Find(std::string_view name) const;
  // A new sub-folder; an empty class gives "IPF.Note". A sibling of the same name (in any
  // letter case) raises kErrCollision.
  Folder Add(std::string_view name, std::string_view containerClass = {});

 private:
  friend class Folder;
  FolderCollection(std::shared_ptr<StoreContext> context, std::int64_t parentId);
  std::shared_ptr<StoreContext> context_;
  std::int64_t parentId_;
  std::vector<std::int64_t> snapshot_;
  std::size_t next_ = 0;
};

class ItemCollection {
 public:
  std::optional<Item> GetFirst();
  std::optional<Item> GetNext();
  std::size_t Count() const;
  // A new, unsaved item of the type (0 to 7) in this folder.
  Item Add(std::int32_t itemType);
  // The items that match a filter: "[SELECT * FROM Folder WHERE] <Start|End> <op> <date>",
  // op one of > >= < <= = <>, the date "YYYY-MM-DD" with an optional " HH:MM[:SS]" (UTC),
  // optionally quoted. A recurring item is judged by its series (its end is the series end).
  // A malformed filter raises kErrInvalidArgument.
  ItemCollection Restrict(std::string_view filter) const;

 private:
  friend class Folder;
  struct Condition {
    const char* column;
    const char* op;
    std::int64_t ms;
  };
  ItemCollection(std::shared_ptr<StoreContext> context, std::int64_t folderId);
  std::vector<std::int64_t> Query() const;
  std::optional<Item> LoadNext();
  std::shared_ptr<StoreContext> context_;
  std::int64_t folderId_;
  std::optional<Condition> condition_;
  std::vector<std::int64_t> snapshot_;
  std::size_t next_ = 0;
};

class AttachmentCollection {
 public:
  std::size_t Count() const { return list_->size(); }
  const Attachment& At(std::size_t index) const;
  void Add(std::string fileName, Bytes data);
  void Remove(std::size_t index);
  // No attachments left (in memory, like every item change).
  void Clear() { list_->clear(); }

 private:
  friend class Item;
  explicit AttachmentCollection(std::vector<Attachment>* list) : list_(list) {}
  std::vector<Attachment>* list_;
};

class Folder {
 public:
  // Upper-case hexadecimal, at most 63 characters, kept across rename and move.
  const std::string& EntryID() const { return entryId_; }
  std::string Name() const;
  // Renames at once; a sibling of that name raises kErrCollision.
  void SetName(std::string_view name);
  // The parent folder; nothing for the root folder.
  std::optional<Folder> Parent() const;
  std::int32_t DefaultItemType() const;
  std::string ContainerClass() const;
  FolderCollection Folders() const;
  ItemCollection Items() const;
  // Moves the folder with everything below it under the target. The root, the default
  // folders, and moves below the folder itself are refused (kErrInvalidArgument).
  void MoveTo(const Folder& target);
  // Deletes the folder with its sub-folders and items, for good. The root and the default
  // folders are refused (kErrInvalidArgument).
  void Delete();
  void SetHomePage(std::string_view address);
  std::string HomePage() const;
  void SetShowHomePage(bool show);
  bool ShowHomePage() const;

  // A property by DASL name: the put value when one is pending, else the saved value, else
  // NullValue. 0x360A000B (has sub-folders) is computed and read only.
  Value Fields(std::string_view daslName) const;
  // Held until Save; an empty or null value removes the property at Save.
  void PutFields(std::string_view daslName, Value value);
  // Writes the pending puts in one transaction.
  void Save();

 private:
  friend class Store;
  friend class FolderCollection;
  friend class Item;
  Folder(std::shared_ptr<StoreContext> context, std::int64_t id, std::string entryId);
  std::shared_ptr<StoreContext> context_;
  std::int64_t id_;
  std::string entryId_;
  std::map<std::uint32_t, Value> pending_;
};

class Item {
 public:
  // Given when the item is made; the item can be found by it once saved.
  const std::string& EntryID() const { return entryId_; }
  // The time of the last save that changed the item; the epoch before the first save.
  base::SystemTime LastModificationTime() const { return modified_; }
  std::int32_t ItemType() const { return Loaded().itemType; }
  const std::string& MessageClass() const { return Loaded().messageClass; }
  void SetMessageClass(std::string messageClass) { Loaded().messageClass = std::move(messageClass); }
  std::string Subject() const;
  void SetSubject(std::string subject);
  const std::string& Body() const { return Loaded().body; }
  void SetBody(std::string body) { Loaded().body = std::move(body); }
  bool UnRead() const;
  void SetUnRead(bool unread);
  bool ReminderSet() const;
  void SetReminderSet(bool set);
  Value Fields(std::string_view daslName) const;
  void PutFields(std::string_view daslName, Value value);
  AttachmentCollection Attachments() { return AttachmentCollection(&Loaded().attachments); }
  const MessageContent& Content() const { return Loaded(); }
  // The folder the item was in when it was opened or last saved.
  Folder Parent() const;

  // Writes the in-memory state (saved or not) as a message file; type must be 3.
  void SaveAs(const std::string& path, int type) const;
  // Replaces the in-memory content by the file's (type, class, properties, body,
  // attachments); Save stores it. The entry id stays.
  void Import(const std::string& path, int type);
  // Stores the in-memory state in one transaction; the modification time moves on only when
  // the stored content changed. Raises kErrNotFound when the item or its folder is gone.
  void Save();
  // See kDeleteMoveToDeletedItems. An unsaved item raises kErrInvalidArgument.
  void Delete(int flags = kDeleteMoveToDeletedItems);

 private:
  friend class Store;
  friend class ItemCollection;
  Item(std::shared_ptr<StoreContext> context, std::int64_t folderId, std::string entryId);
  static Item Load(const std::shared_ptr<StoreContext>& context, std::int64_t rowId);
  std::shared_ptr<StoreContext> context_;
  std::optional<std::int64_t> rowId_;
  std::int64_t folderId_;
  std::string entryId_;
  // The content is read from the file at its first use, so that walking a folder's items for
  // their entry ids and modification times does not read every body and attachment.
  MessageContent& Loaded() const;
  base::SystemTime modified_{};
  mutable std::optional<MessageContent> content_;
};

class Store {
 public:
  Folder RootFolder() const;
  // Raises kErrNotFound for a number the store does not have.
  Folder GetDefaultFolder(int number) const;
  // Entry ids are matched without regard to letter case; raises kErrNotFound.
  Folder GetFolderFromID(std::string_view entryId) const;
  Item GetMessageFromID(std::string_view entryId) const;
  // A new handle on the same store file, for another thread.
  Store OpenHandle() const;
  const std::string& Path() const;

 private:
  friend class Session;
  explicit Store(std::shared_ptr<StoreContext> context) : context_(std::move(context)) {}
  std::shared_ptr<StoreContext> context_;
};

class StoresCollection {
 public:
  Store DefaultStore() const;

 private:
  friend class Session;
  explicit StoresCollection(std::optional<Store> store) : store_(std::move(store)) {}
  std::optional<Store> store_;
};

class Session {
 public:
  // Opens the store file, creating it with the default folders when it does not exist yet.
  // An empty path means the user's default store (DefaultStorePath()).
  void Logon(const std::string& storePath = {});
  void Logoff();
  bool LoggedOn() const { return store_.has_value(); }
  StoresCollection Stores() const { return StoresCollection(store_); }
  // $XDG_DATA_HOME/KorvelHost/PersonalStore.db (else under $HOME/.local/share).
  static std::string DefaultStorePath();

 private:
  std::optional<Store> store_;
};

}  // namespace korvel::platform::store
