// SPDX-License-Identifier: Apache-2.0
#pragma once
// The personal store: one SQLite file per user, reached through a session.
//
// Object shapes: Session -> Store -> Folder (Fields, FolderCollection, ItemCollection) -> Item
// (Fields, AttachmentCollection, SaveAs/Import).
//
// Handles: Folder and Item are handles. Copies of one object share its state, its unsaved
// changes included: a change made through one copy is seen through the others, and saving
// any copy saves it. Each look-up (GetFolderFromID, GetMessageFromID, a collection's walk)
// gives a new object with a state of its own. Collections are values: a copy has its own
// position in the walk.
//
// Errors: every failure raises StoreError (store_error.h) with a code and a text for a person;
// nothing is written by a call that raises, unless its comment says otherwise. kErrNotFound:
// the object (or the folder it is in) no longer exists; kErrInvalidArgument: the call is not
// allowed with these arguments; kErrCollision: a sibling folder has that name; kErrConflict:
// the stored item changed since this object read it; kErrCorruptData: a message file cannot be
// read; kErrFail: the file or the database failed.
//
// Threads: a Store and every object reached from it belong to one thread at a time. Another
// thread takes its own handle with Store::OpenHandle(); handles on one file (in this process
// or another) see each other's saved changes.
//
// Changes: an item holds all of its changes in memory until Save (an item dropped unsaved
// loses them); folder Fields puts are held until the folder's Save. A folder's name, move,
// deletion and home page, and an item's move, copy and deletion take effect at once. Every
// write is one transaction, or a part of the StoreBatch open on the handle.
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
class Statement;
class WriteTransaction;
class AttachmentCollection;
class Folder;
class Item;
class Store;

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

// Delete flags of items and folders: 0 and 1 move the object to Deleted Items (an object in
// Deleted Items or in a folder below it is deleted for good); 2 deletes it for good at once.
inline constexpr int kDeleteMoveToDeletedItems = 0;
inline constexpr int kDeletePermanently = 2;

// What Folder::MoveTo does when the target has a sub-folder of the folder's name (in any
// letter case): refuse with kErrCollision, or give the moved folder the first free name of
// "name (2)", "name (3)", ...
enum class OnNameCollision { kRefuse, kRename };

// The orders of ItemCollection::Sort. Start and End are those of Restrict (a missing End counts
// as the Start, and so on; items without either come first); subjects compare without regard
// to letter case. Ties go in the order in which the items were first saved; descending
// reverses the whole order.
enum class ItemOrder { kSaved, kSubject, kModificationTime, kStart, kEnd };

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
  // The walk takes the collection's items as they are at GetFirst; items deleted or moved away
  // meanwhile are passed over.
  std::optional<Item> GetFirst();
  std::optional<Item> GetNext();
  std::size_t Count() const;
  // A new, unsaved item of the type (0 to 7) in this folder.
  Item Add(std::int32_t itemType);
  // The items that match a filter: "[SELECT * FROM Folder WHERE] <condition> [AND <condition>]...",
  // at most 8 conditions; a condition is "<Start|End> <op> <date>" (either name optionally in
  // brackets), op one of > >= < <= = <>, the date "YYYY-MM-DD" with an optional " HH:MM[:SS]"
  // (UTC), optionally quoted. A missing End counts as the Start, a missing Start as the End; a
  // recurring item ends with its series, and never when the series has no end; an item with
  // neither Start nor End matches every condition, so that no such item drops out of a window.
  // A malformed filter raises kErrInvalidArgument. Conditions add up over repeated calls.
  ItemCollection Restrict(std::string_view filter) const;
  // The same items in that order (the default is kSaved).
  ItemCollection Sort(ItemOrder order, bool descending = false) const;
  // Up to count items from position offset of the collection's order. The items come without
  // their content: Subject, Start, End, LastModificationTime and Size read nothing more.
  std::vector<Item> Page(std::size_t offset, std::size_t count) const;

 private:
  friend class Folder;
  struct Condition {
    const char* column;
    const char* op;
    std::int64_t ms;
  };
  ItemCollection(std::shared_ptr<StoreContext> context, std::int64_t folderId);
  // "FROM items WHERE ..." with the conditions, and the values it binds from 2 on.
  std::string WhereClause() const;
  std::string OrderClause() const;
  void BindConditions(Statement& statement) const;
  std::vector<std::int64_t> Query() const;
  std::optional<Item> LoadNext();
  std::shared_ptr<StoreContext> context_;
  std::int64_t folderId_;
  std::vector<Condition> conditions_;
  ItemOrder order_ = ItemOrder::kSaved;
  bool descending_ = false;
  std::vector<std::int64_t> snapshot_;
  std::size_t next_ = 0;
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
  // Whether it is one of the store's default folders (GetDefaultFolder): those keep their
  // place, so MoveTo and Delete refuse them.
  bool IsDefaultFolder() const;
  FolderCollection Folders() const;
  ItemCollection Items() const;
  // Moves the folder with everything below it under the target. The root, the default
  // folders, and moves below the folder itself are refused (kErrInvalidArgument); a target of
  // another store too. A move to the folder's own parent changes nothing.
  void MoveTo(const Folder& target, OnNameCollision onCollision = OnNameCollision::kRefuse);
  // See kDeleteMoveToDeletedItems: the folder goes with its sub-folders and items, renamed as
  // OnNameCollision::kRename says when Deleted Items has a folder of its name. The root and the
  // default folders are refused (kErrInvalidArgument).
  void Delete(int flags = kDeleteMoveToDeletedItems);
  void SetHomePage(std::string_view address);
  std::string HomePage() const;
  void SetShowHomePage(bool show);
  bool ShowHomePage() const;

  // A property by DASL name: the put value when one is pending, else the saved value, else
  // NullValue. 0x360A000B (has sub-folders) is computed and read only.
  Value Fields(std::string_view daslName) const;
  // Held until Save; an empty or null value removes the property at Save.
  void PutFields(std::string_view daslName, Value value);
  // Writes the pending puts in one transaction. Only the properties put are written, so that
  // two handles that put different properties do not undo each other.
  void Save();

 private:
  friend class Store;
  friend class FolderCollection;
  friend class Item;
  Folder(std::shared_ptr<StoreContext> context, std::int64_t id, std::string entryId);
  std::shared_ptr<StoreContext> context_;
  std::int64_t id_;
  std::string entryId_;
  std::shared_ptr<std::map<std::uint32_t, Value>> pending_;
};

class Item {
 public:
  // Given when the item is made; the item can be found by it once saved. A copy (CopyTo) gets
  // a new one.
  const std::string& EntryID() const;
  // The time of the last save that changed the item, as this object read or saved it; the
  // epoch before the first save.
  base::SystemTime LastModificationTime() const;
  std::int32_t ItemType() const;
  const std::string& MessageClass() const;
  void SetMessageClass(std::string messageClass);
  // Subject, Start, End and Size come from the item's row until its content is read; then
  // Subject, Start and End follow the content in memory.
  std::string Subject() const;
  void SetSubject(std::string subject);
  std::optional<base::SystemTime> Start() const;
  std::optional<base::SystemTime> End() const;
  // Bytes of the item's stored form as last read or saved (0 before the first save).
  std::uint64_t Size() const;
  const std::string& Body() const;
  void SetBody(std::string body);
  bool UnRead() const;
  void SetUnRead(bool unread);
  bool ReminderSet() const;
  void SetReminderSet(bool set);
  Value Fields(std::string_view daslName) const;
  void PutFields(std::string_view daslName, Value value);
  AttachmentCollection Attachments();
  // The content in memory (read from the store at its first use).
  const MessageContent& Content() const;
  // Replaces the content in memory (type 0 to 7, else kErrInvalidArgument; empty and null
  // values are left out, times rounded down to the millisecond); Save stores it.
  void SetContent(MessageContent content);
  // The folder the item is in now (for an unsaved item, the folder it will be saved in).
  Folder Parent() const;

  // Writes the in-memory state (saved or not) as a message file; type must be 3.
  void SaveAs(const std::string& path, int type) const;
  // Replaces the in-memory content by the file's (type, class, properties, body,
  // attachments); Save stores it. The entry id stays.
  void Import(const std::string& path, int type);
  // Stores the in-memory state in one transaction when this object changed it; the
  // modification time moves on only when the stored content changed. The last save wins: an
  // edit saved through another object since this one read the item is overwritten. Raises
  // kErrNotFound when the item or its folder is gone.
  void Save();
  // Save, but only over the item as this object read it (or last saved it): when another
  // object saved a change since, raises kErrConflict, writes nothing and keeps this object's
  // changes. An item that is as this object would write it anyway is no conflict.
  void SaveChecked();
  // Moves the saved item, with its entry id, into the target folder at once; unsaved changes
  // stay unsaved. An unsaved item or a target of another store raises kErrInvalidArgument.
  void MoveTo(const Folder& target);
  // A new item in the target folder with the stored content of this one and a new entry id.
  // An unsaved item or a target of another store raises kErrInvalidArgument.
  Item CopyTo(const Folder& target) const;
  // See kDeleteMoveToDeletedItems. An unsaved item raises kErrInvalidArgument.
  void Delete(int flags = kDeleteMoveToDeletedItems);

 private:
  friend class Store;
  friend class ItemCollection;
  friend class AttachmentCollection;
  struct State;
  Item(std::shared_ptr<StoreContext> context, std::shared_ptr<State> state);
  // An item of the row that a statement selected with kItemRowColumns, from the column given on.
  static Item FromRow(const std::shared_ptr<StoreContext>& context, const Statement& row, int first);
  static Item Load(const std::shared_ptr<StoreContext>& context, std::int64_t rowId);
  // A new, unsaved item of the folder.
  static Item New(const std::shared_ptr<StoreContext>& context, std::int64_t folderId, std::int32_t itemType);
  // The content, read from the store at its first use, so that walking a folder's items for
  // their entry ids and modification times does not read every body and attachment.
  MessageContent& Loaded() const;
  // The content, to be changed.
  MessageContent& Changing();
  void Write(bool checked);
  std::shared_ptr<StoreContext> context_;
  std::shared_ptr<State> state_;
};

// The attachments of an item, in memory like every item change; a handle on the item.
class AttachmentCollection {
 public:
  std::size_t Count() const;
  const Attachment& At(std::size_t index) const;
  void Add(std::string fileName, Bytes data);
  void Remove(std::size_t index);
  // No attachments left.
  void Clear();

 private:
  friend class Item;
  explicit AttachmentCollection(Item item);
  Item item_;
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
  // A number that grows whenever the store changed since the last call, through this handle
  // or any other (in this process or another): a shell compares it to the one it read when it
  // last showed the store. Cheap: it reads nothing from the file when nothing changed.
  std::uint64_t ChangeCounter() const;

 private:
  friend class Session;
  friend class StoreBatch;
  explicit Store(std::shared_ptr<StoreContext> context) : context_(std::move(context)) {}
  std::shared_ptr<StoreContext> context_;
};

// One transaction for many writes of one handle: while a batch is open, every write made
// through the handle (item saves, moves, copies and deletions; folder saves, puts, renames,
// moves, deletions and additions) joins it, and all of them reach the file at Commit or none
// (the destructor rolls back an uncommitted batch). A write that raises inside the batch is
// undone alone; the batch stays usable, unless the database gave the whole batch up (SQLite
// does after some failures, such as a full disk or an I/O error): then every later write of
// the batch and its Commit raise kErrFail, and nothing of the batch is stored. The batch holds the store's write lock from its start:
// a write through another handle waits for it (up to 10 s, then fails), so keep batches to
// short runs of writes. After a rollback, objects saved in the batch are as if another handle
// had deleted their rows: open them again. Batches do not nest (kErrInvalidArgument).
class StoreBatch {
 public:
  explicit StoreBatch(const Store& store);
  ~StoreBatch();
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;
  void Commit();

 private:
  std::shared_ptr<StoreContext> context_;
  std::unique_ptr<WriteTransaction> transaction_;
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
  // Opens the store file, creating it with the default folders when it does not exist yet or
  // is empty, and bringing a store of an older format up to date. A file that is not a store
  // (another database, any other file) or a store of a newer format is refused with kErrFail
  // and left as it was. An empty path means the user's default store (DefaultStorePath()).
  void Logon(const std::string& storePath = {});
  void Logoff();
  bool LoggedOn() const { return store_.has_value(); }
  StoresCollection Stores() const { return StoresCollection(store_); }
  // $XDG_DATA_HOME/korvel/store.db (else under $HOME/.local/share): the store KorvelHost and
  // korvel-store open unless told another.
  static std::string DefaultStorePath();

 private:
  std::optional<Store> store_;
};

}  // namespace korvel::platform::store
