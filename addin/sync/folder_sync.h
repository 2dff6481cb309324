// SPDX-License-Identifier: Apache-2.0
#pragma once
// The item part of one folder's synchronisation (CFolder::Synchronize): the folder's items and
// records (local_items.h) against the server's item list, one decision per item
// (decision_table.h), the transfers, and the records kept in line with what happened.
//
// Never lost, never twice, whatever is stopped when:
// - Local writes (an item made, replaced or deleted because of the server) and the records
//   that tell of them are stored in one store batch, so that after a kill the store holds both
//   or neither. Batches are written every quarter second (or sooner, for many or large items),
//   and never stay open while the connection waits: a kill redoes at most the last quarter
//   second of work.
// - Before an item is sent with NewItem, its record is stored with the pending mark, and the
//   upload carries the local entry id (item_payload.h). A run that finds a pending record
//   looks for its own upload among the server's items it has no record of, before it sends
//   anything, and binds it instead of sending the item again.
// - A local edit is sent only over the server version it was based on; a server version that
//   came from this item itself (an upload whose answer was lost) is recognised by its origin.
// - A local item is replaced or deleted only when it is still as the run saw it: an edit the
//   user saves meanwhile wins, and the next run takes it up.
// - An item the user moved here from another synchronised folder is the server item that
//   folder recorded (recorded_items.h): it is moved on the server with UpdateItem, over the
//   version the move was based on, rather than sent as a new item; the folder it came from
//   leaves the server item alone until this folder has recorded it.
//
// Threads: the sync worker. The user is asked through the UI port; no store batch is open
// meanwhile.
#include <cstdint>

#include "addin/addin_settings.h"
#include "addin/server_connection.h"
#include "addin/ui_port.h"
#include "platform/store/store.h"

namespace korvel::addin {

struct RunFlags;
struct RememberedAnswer;
class RecordedItems;

// What one folder's synchronisation uses of its run.
struct FolderSyncContext {
  CServerConnection& connection;
  const platform::store::Store& store;
  const AddinSettings& settings;
  AddinUiPort& ui;
  RunFlags& flags;
  RememberedAnswer& remembered;
  // The bar's position, moved on by the folder within its share of the bar.
  int& position;
  int share = 0;
  // The records of the run's other synchronised folders, for items moved between them; null:
  // a move travels as a deletion and a new item.
  RecordedItems* recorded = nullptr;
};

}  // namespace korvel::addin
