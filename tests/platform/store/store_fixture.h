// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fresh personal store in a temporary folder for each test.
#include <gtest/gtest.h>

#include <string>

#include "platform/store/store.h"
#include "tests/support/temp_folder.h"

namespace korvel::platform::store {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(StorePath());
    store.emplace(session.Stores().DefaultStore());
  }
  std::string StorePath() const { return temp.file("store/personal.db"); }
  Folder Inbox() const { return store->GetDefaultFolder(kFolderInbox); }
  // A saved item of the folder's type with a subject.
  Item SavedItem(const Folder& folder, const std::string& subject) const {
    Item item = folder.Items().Add(folder.DefaultItemType());
    item.SetSubject(subject);
    item.Save();
    return item;
  }

  korvel::testing::TempFolder temp;
  Session session;
  std::optional<Store> store;
};

// Expects the call to raise StoreError with the code.
#define EXPECT_STORE_ERROR(statement, expectedCode)                                        \
  do {                                                                                     \
    try {                                                                                  \
      statement;                                                                           \
      ADD_FAILURE() << "no StoreError from " #statement;                                   \
    } catch (const ::korvel::platform::store::StoreError& e) {                            \
      EXPECT_EQ(e.code(), static_cast<std::uint32_t>(expectedCode)) << e.what();           \
      EXPECT_STRNE(e.what(), "");                                                          \
    }                                                                                      \
  } while (0)

}  // namespace korvel::platform::store
