// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the folder synchronisation does with one item: a table of rows (state of the local
// record x whether the server still lists the item x conditions -> action), read top to
// bottom, the first row that fits wins. Every combination has a row.
//
// The rules it keeps: an edit is never overwritten silently (a local change is sent only over
// the server version it was based on; when both sides changed, both versions are kept); an
// edit wins over a deletion on the other side; a right is tested by its bit; whatever a
// missing right would throw away is asked first.
#include <cstdint>
#include <span>

namespace korvel::addin {

// ItemInfo's operate values.
enum class ItemState : std::int32_t {
  kUnchanged = 0,  // as at the last exchange
  kNew = 1,        // a local item not on the server yet
  kChanged = 2,    // changed locally since the last exchange
  kDeleted = 3,    // deleted locally
};

enum class ItemAction {
  kNothing,
  kUpload,              // NewItem; the record becomes unchanged
  kAskDiscardNew,       // no right to create: Continue deletes the local item, Ignore keeps it
  kDeleteLocal,         // the server deleted it: the local item goes to Deleted Items
  kUploadAgain,         // the server deleted it, the local edit goes up as a new item
  kAskDiscardEdit,      // the same without the right to create: Continue deletes it locally
  kDrop,                // deleted on both sides: the record goes
  kDownload,            // the server's newer copy replaces the local item
  kAskTakeServerCopy,   // no right to edit: Continue replaces the local change by the server copy
  kCommit,              // UpdateItem over the version it was based on
  kKeepBoth,            // changed on both sides: the server copy replaces the local item, the
                        // local version stays as a new item (uploaded as new)
  kAskKeepServerCopy,   // changed on both sides without the right to create the local version
                        // as a new item: Continue takes the server copy, Ignore waits
  kDeleteOnServer,      // DeleteItem
  kRestore,             // the local deletion is undone from the server's copy
};

// A condition of a row: the fact must be true, false, or it does not matter.
enum class Need : std::uint8_t { kAny, kYes, kNo };

struct ItemFacts {
  ItemState state = ItemState::kUnchanged;
  bool onServer = false;
  bool mayCreate = false;    // the folder's owner is the user, or the level has bit 2
  bool mayEdit = false;      // bit 4
  bool mayDelete = false;    // bit 8
  bool serverNewer = false;  // the server's stamp is not the one of the last exchange
};

struct DecisionRow {
  ItemState state;
  Need onServer;
  Need mayCreate;
  Need mayEdit;
  Need mayDelete;
  Need serverNewer;
  ItemAction action;
};

// The rows, in the order they are tried.
std::span<const DecisionRow> DecisionTable();

// The action of the first row that fits.
ItemAction Decide(const ItemFacts& facts);

const char* ItemActionName(ItemAction action);

}  // namespace korvel::addin
