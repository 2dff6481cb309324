// SPDX-License-Identifier: Apache-2.0
// The folder access dialog against the real KorvelServer: what it lists, and the rights the
// server holds after OK.
#include "addin/ui/access_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;
using testing::UiServer;

constexpr std::int32_t kNoRow = -1;

class AccessDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new UiServer;
    server_->LetUsersGrantAccess();
    for (const char* name : {"amy", "bob", "carl", "dave"}) ids_[name] = server_->AddUser(name, "pw");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A new folder of admin's: amy may read, bob is denied (None), carl has no right of his own,
  // dave may read, create and edit.
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    server_->ConfigureClient(harness.config);
    folder = server_->AddFolder(server_->adminId(), "Projects " + std::to_string(++folders_));
    server_->Grant(folder, ids_["amy"], 1);
    server_->Grant(folder, ids_["bob"], 0);
    server_->Grant(folder, ids_["dave"], 7);
    ASSERT_EQ(connection.Connect("127.0.0.1", server_->plain(), std::chrono::seconds(5)), 1);
    ASSERT_EQ(connection.Login("admin", "secret"), 0);
    dialog = std::make_unique<CAccess>(harness.context, connection, folder);
    ASSERT_EQ(dialog->Load(), 0);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  QComboBox* Users() const { return Find<QComboBox>(dialog.get(), "208"); }
  QComboBox* Levels() const { return Find<QComboBox>(dialog.get(), "209"); }
  QTreeWidget* List() const { return Find<QTreeWidget>(dialog.get(), "221"); }
  void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(dialog.get(), name), Qt::LeftButton); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      rows.push_back((List()->topLevelItem(i)->text(0) + " " + List()->topLevelItem(i)->text(1)).toStdString());
    return rows;
  }
  std::vector<std::string> Offered() const {
    std::vector<std::string> names;
    for (int i = 0; i < Users()->count(); ++i) names.push_back(Users()->itemText(i).toStdString());
    return names;
  }
  void Add(const char* user, const char* level) {
    Users()->setCurrentIndex(Users()->findText(user));
    Levels()->setCurrentIndex(Levels()->findText(level));
    Click("222");
  }
  void Remove(const char* user) {
    const auto found = List()->findItems(user, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(found[0]).center());
    ASSERT_TRUE(Find<QPushButton>(dialog.get(), "206")->isEnabled());
    Click("206");
  }
  std::int32_t Right(const char* user) const { return server_->RightOn(folder, ids_.at(user)); }

  static UiServer* server_;
  static std::map<std::string, std::int32_t> ids_;
  static int folders_;
  testing::WindowsHarness harness;
  CServerConnection connection{testing::TestConnectionOptions()};
  std::int32_t folder = 0;
  std::unique_ptr<CAccess> dialog;
};

UiServer* AccessDialogTest::server_ = nullptr;
std::map<std::string, std::int32_t> AccessDialogTest::ids_;
int AccessDialogTest::folders_ = 0;

TEST_F(AccessDialogTest, ListsTheGrantedUsersAndOffersTheOthers) {
  EXPECT_EQ(dialog->windowTitle(), "Access");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"amy Read", "dave Read/Create/Edit"}));
  EXPECT_EQ(Offered(), (std::vector<std::string>{"bob", "carl"}));  // never admin himself
  ASSERT_EQ(Levels()->count(), 4);
  EXPECT_EQ(Levels()->itemText(0), "Read");
  EXPECT_EQ(Levels()->itemText(3), "Read/Create/Edit/Delete");
  EXPECT_FALSE(Find<QPushButton>(dialog.get(), "206")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(dialog.get(), "222")->isEnabled());
  EXPECT_EQ(Find<QPushButton>(dialog.get(), "2")->text(), "Cancel");
}

TEST_F(AccessDialogTest, OkSendsOnlyWhatChanged) {
  Add("carl", "Read/Create");
  Remove("amy");
  Remove("dave");
  Add("dave", "Read/Create/Edit");  // back as he was: nothing to send
  EXPECT_EQ(Offered(), (std::vector<std::string>{"bob", "amy"}));
  Click("1");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Right("carl"), 3);
  EXPECT_EQ(Right("amy"), kNoRow);  // her right was removed
  EXPECT_EQ(Right("dave"), 7);
  EXPECT_EQ(Right("bob"), 0);
  EXPECT_TRUE(harness.messages.shown().empty());
}

// A user who was denied (None) or had no right of his own, added and removed again, goes back
// as he was: no command, so the deny stays and nobody gets access he did not have.
TEST_F(AccessDialogTest, RemovingAUserWhoHadNoRightAtTheStartSendsNothing) {
  Add("bob", "Read/Create/Edit/Delete");
  Add("carl", "Read");
  Remove("bob");
  Remove("carl");
  Click("1");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Right("bob"), 0);
  EXPECT_EQ(Right("carl"), kNoRow);
}

TEST_F(AccessDialogTest, ALevelChosenForAGrantedUserIsSent) {
  Remove("amy");
  Add("amy", "Read");
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                    List()->visualItemRect(List()->findItems("dave", Qt::MatchExactly)[0]).center());
  Levels()->setCurrentIndex(Levels()->findText("Read/Create/Edit/Delete"));
  emit Levels()->activated(Levels()->currentIndex());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"dave Read/Create/Edit/Delete", "amy Read"}));
  Click("1");
  EXPECT_EQ(Right("amy"), 1);
  EXPECT_EQ(Right("dave"), 15);
}

TEST_F(AccessDialogTest, CancelSendsNothing) {
  Add("carl", "Read");
  Remove("amy");
  Click("2");
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Right("carl"), kNoRow);
  EXPECT_EQ(Right("amy"), 1);
}

// A command the server did not take is reported and the dialog stays; OK again sends only what
// is still to send.
TEST_F(AccessDialogTest, AFailedCommandIsReportedAndTriedAgain) {
  Add("carl", "Read");
  connection.Disconnect();
  Click("1");
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"SetFolderAccessFailed"});
  EXPECT_NE(harness.messages.shown()[0].text.indexOf("carl (Read)"), -1);
  EXPECT_EQ(Right("carl"), kNoRow);

  // The server lets admin in again once it has seen the old connection go.
  ASSERT_TRUE(testing::WaitFor([&] {
    connection.Disconnect();
    return connection.Connect("127.0.0.1", server_->plain(), std::chrono::seconds(5)) == 1 &&
           connection.Login("admin", "secret") == 0;
  }));
  Click("1");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Right("carl"), 1);
}

}  // namespace
}  // namespace korvel::addin::ui
