// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/decision_table.h"

#include <gtest/gtest.h>

namespace korvel::addin {
namespace {

// Every combination of facts meets exactly the first row that fits, and no combination falls
// through the table.
TEST(DecisionTable, EveryCombinationOfFactsHasARow) {
  // The loops make 4 x 32 = 128 checks. A state outside 0 to 3 would not be covered until this
  // bound is raised.
  for (int state = 0; state <= 3; ++state) {
    for (int bits = 0; bits < 32; ++bits) {
      ItemFacts facts;
      facts.state = static_cast<ItemState>(state);
      facts.onServer = bits & 1;
      facts.mayCreate = bits & 2;
      facts.mayEdit = bits & 4;
      facts.mayDelete = bits & 8;
      // A newer server copy needs a server copy: bits 16 alone gives the same facts as bits 0, so
      // the table needs no row for that impossible pair.
      facts.serverNewer = facts.onServer && (bits & 16);
      int fitting = 0;
      for (const DecisionRow& row : DecisionTable()) {
        // With kNo the inner comparison is false, so it fits only a false fact; kAny fits both.
        auto fits = [](Need need, bool fact) { return need == Need::kAny || (need == Need::kYes) == fact; };
        if (row.state == facts.state && fits(row.onServer, facts.onServer) && fits(row.mayCreate, facts.mayCreate) &&
            fits(row.mayEdit, facts.mayEdit) && fits(row.mayDelete, facts.mayDelete) &&
            fits(row.serverNewer, facts.serverNewer))
          ++fitting;
      }
      EXPECT_EQ(fitting, 1) << "state " << state << " facts " << bits;
    }
  }
}

// The facts are changed step by step, so the last decision has both a newer server copy and no
// right to create.
TEST(DecisionTable, ALocalChangeIsSentOnlyOverTheVersionItWasBasedOn) {
  ItemFacts facts{ItemState::kChanged, true, true, true, true, false};
  EXPECT_EQ(Decide(facts), ItemAction::kCommit);
  facts.serverNewer = true;
  EXPECT_EQ(Decide(facts), ItemAction::kKeepBoth);
  facts.mayCreate = false;
  EXPECT_EQ(Decide(facts), ItemAction::kAskKeepServerCopy);
}

}  // namespace
}  // namespace korvel::addin
