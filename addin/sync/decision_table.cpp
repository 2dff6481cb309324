// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/decision_table.h"

#include <array>

namespace korvel::addin {
namespace {

using enum ItemState;
using enum ItemAction;
// Picks the action for one item by scanning a constant table from the top and returning the first
// row whose state and five conditions fit. The facts are gathered by the caller, so nothing here
// touches the store or the server. The rows as they stand exclude one another; a wider row added
// later belongs below the narrower ones it overlaps.
constexpr Need _ = Need::kAny;
constexpr Need Y = Need::kYes;
constexpr Need N = Need::kNo;

// state       on server  create edit delete newer   action
constexpr std::array kRows{
    DecisionRow{kNew,       N, Y, _, _, _, kUpload},
    DecisionRow{kNew,       N, N, _, _, _, kAskDiscardNew},
    DecisionRow{kNew,       Y, _, _, _, _, kNothing},
    DecisionRow{kUnchanged, N, _, _, _, _, kDeleteLocal},
    DecisionRow{kChanged,   N, Y, _, _, _, kUploadAgain},
    DecisionRow{kChanged,   N, N, _, _, _, kAskDiscardEdit},
    DecisionRow{kDeleted,   N, _, _, _, _, kDrop},
    DecisionRow{kUnchanged, Y, _, _, _, Y, kDownload},
    DecisionRow{kUnchanged, Y, _, _, _, N, kNothing},
    DecisionRow{kChanged,   Y, _, N, _, _, kAskTakeServerCopy},
    DecisionRow{kChanged,   Y, _, Y, _, N, kCommit},
    DecisionRow{kChanged,   Y, Y, Y, _, Y, kKeepBoth},
    DecisionRow{kChanged,   Y, N, Y, _, Y, kAskKeepServerCopy},
    DecisionRow{kDeleted,   Y, _, _, Y, N, kDeleteOnServer},
    DecisionRow{kDeleted,   Y, _, _, Y, Y, kRestore},
    DecisionRow{kDeleted,   Y, _, _, N, _, kRestore},
};

// For kNo the inner comparison is false, so the row fits exactly when the fact is false.
bool Fits(Need need, bool fact) { return need == Need::kAny || (need == Need::kYes) == fact; }

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const DecisionRow> DecisionTable() { return kRows; }

// Example: a changed item, still on the server, newer there, with the rights to edit and create,
// passes over the kAskTakeServerCopy and kCommit rows and gives kKeepBoth; without the right to
// create it gives kAskKeepServerCopy.
ItemAction Decide(const ItemFacts& facts) {
  for (const DecisionRow& row : kRows) {
    if (row.state == facts.state && Fits(row.onServer, facts.onServer) && Fits(row.mayCreate, facts.mayCreate) &&
        Fits(row.mayEdit, facts.mayEdit) && Fits(row.mayDelete, facts.mayDelete) &&
        Fits(row.serverNewer, facts.serverNewer))
      return row.action;
  }
  return kNothing;  // no row fits a state outside the table: leave the item alone
}

// Without a default label, a compiler can warn about an action that has no name here.
const char* ItemActionName(ItemAction action) {
  switch (action) {
    case kNothing: return "nothing";
    case kUpload: return "upload";
    case kAskDiscardNew: return "ask to discard the new item";
    case kDeleteLocal: return "delete locally";
    case kUploadAgain: return "upload again";
    case kAskDiscardEdit: return "ask to discard the edit";
    case kDrop: return "drop the record";
    case kDownload: return "download";
    case kAskTakeServerCopy: return "ask to take the server's copy";
    case kCommit: return "commit";
    case kKeepBoth: return "keep both";
    case kAskKeepServerCopy: return "ask to keep the server's copy";
    case kDeleteOnServer: return "delete on the server";
    case kRestore: return "restore";
  }
  return "?";
}

}  // namespace korvel::addin
