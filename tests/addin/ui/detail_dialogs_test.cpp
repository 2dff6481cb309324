// SPDX-License-Identifier: Apache-2.0
// The two retry dialogs against the real KorvelServer: each tests what was typed without
// blocking the UI thread, and keeps it (and saves) only when the test passed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "addin/ui/server_detail_dialog.h"
#include "addin/ui/user_detail_dialog.h"
#include "platform/net/tls.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;
using testing::UiServer;
using testing::WaitFor;

// A port that accepts connections and never says a word.
class SilentListener {
 public:
  // The listener never calls accept. The system completes the connection from the listen queue, so
  // a client connects without trouble and then waits for a reply that does not come.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname then reads back which port
    // it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The three calls run in this order and stop at the first failure: a socket must be bound
    // before it listens, and its port is known only after the bind.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One server serves the suite, and each test starts from a client that is configured for it and
// saved.
class DetailDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UiServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    server_->ConfigureClient(harness.config);
    // Saving leaves the configuration with no unsaved change, so a test that finds dirty() false
    // after a change knows that the dialog saved it.
    ASSERT_EQ(harness.config.Save(harness.git), 0);
  }

  // Shows the dialog, presses OK and waits until its test came back.
  template <typename Dialog>
  void PressOk(Dialog& dialog) {
    // A dialog that stayed open after a failed test can be pressed again without being shown a
    // second time.
    if (!dialog.isVisible()) {
      dialog.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QTest::mouseClick(Find<QPushButton>(&dialog, "1"), Qt::LeftButton);
    // The click only starts the test of the input and returns; its result arrives later, so checks
    // made before this wait would see the state from before the answer.
    ASSERT_TRUE(WaitFor([&] { return !dialog.check().Busy(); }));
  }
  static void Type(QSpinBox* field, int value) {
    field->selectAll();
    QTest::keyClicks(field, QString::number(value));
  }
  static void Type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
  }

  static UiServer* server_;
  testing::WindowsHarness harness;
};

UiServer* DetailDialogsTest::server_ = nullptr;

TEST_F(DetailDialogsTest, ServerDetailsShowTheStoredServerAndThePortOfTheSwitch) {
  // Differs from both the plain port and the typed 1234, so the field shows clearly which of the
  // three it took.
  harness.config.Set(&AddinSettings::sslPort, 9443);
  CServerDetail dialog(harness.context);
  EXPECT_EQ(dialog.windowTitle(), "Server details");
  EXPECT_EQ(Find<QLineEdit>(&dialog, "208")->text(), "127.0.0.1");
  auto* secure = Find<QCheckBox>(&dialog, "214");
  auto* port = Find<QSpinBox>(&dialog, "209");
  EXPECT_FALSE(secure->isChecked());
  EXPECT_EQ(port->value(), server_->plain());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Type(port, 1234);
  testing::ClickBox(secure);  // the stored SSL port; the typed one is dropped
  EXPECT_EQ(port->value(), 9443);
  // Back to the stored plain port, not to 1234: each change of the switch loads a stored port, and
  // what was typed before it is gone.
  testing::ClickBox(secure);
  EXPECT_EQ(port->value(), server_->plain());
  EXPECT_EQ(port->maximum(), 65535);
  EXPECT_EQ(port->minimum(), 1);
}

TEST_F(DetailDialogsTest, ServerDetailsKeepAServerThatAnswers) {
  // A name under .invalid never resolves, so the dialog can pass only with the address typed
  // below. It is saved as well, so that the later dirty() check speaks about the dialog's own
  // save.
  harness.config.Set(&AddinSettings::serverAddress, "nowhere.invalid");
  ASSERT_EQ(harness.config.Save(harness.git), 0);
  CServerDetail dialog(harness.context);
  Type(Find<QLineEdit>(&dialog, "208"), "127.0.0.1");
  PressOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(harness.config.Get(&AddinSettings::serverAddress), "127.0.0.1");
  EXPECT_FALSE(harness.config.dirty());  // saved
  EXPECT_TRUE(harness.messages.shown().empty());
}

// Secure switch on with a typed port: the port is the SSL port, the plain one stays, and the
// switch is written once the secure connection worked.
TEST_F(DetailDialogsTest, ServerDetailsWithTheSwitchOnKeepTheTypedPortAsTheSslPort) {
  harness.ini.SetServerFingerprint(platform::net::CertificateFileSha256(server_->config().certificateFile()));
  CServerDetail dialog(harness.context);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The switch goes first, because it puts the stored SSL port into the field and would overwrite
  // a port typed before it.
  testing::ClickBox(Find<QCheckBox>(&dialog, "214"));
  Type(Find<QSpinBox>(&dialog, "209"), server_->secure());
  PressOk(dialog);
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << (harness.Balloons().empty() ? "" : harness.Balloons()[0]);
  EXPECT_EQ(harness.config.Get(&AddinSettings::sslPort), server_->secure());
  EXPECT_EQ(harness.config.Get(&AddinSettings::port), server_->plain());
  EXPECT_EQ(harness.ini.GetServerSecurity(), 1);
}

TEST_F(DetailDialogsTest, ServerDetailsThatFailKeepTheDialogAndChangeNothing) {
  CServerDetail dialog(harness.context);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  testing::ClickBox(Find<QCheckBox>(&dialog, "214"));
  // No one listens on this port, so the connection fails before any login or certificate matters.
  Type(Find<QSpinBox>(&dialog, "209"), korvel::testing::FreePort());
  PressOk(dialog);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(harness.Balloons().size(), 1u);
  EXPECT_EQ(harness.Balloons()[0].rfind("208: Connect failed!: ", 0), 0u) << harness.Balloons()[0];
  EXPECT_EQ(harness.messages.shown()[0].icon, common::ui::MessageIcon::Warning);
  EXPECT_EQ(harness.ini.GetServerSecurity(), 0);  // the switch of a test that failed is not kept
  // Still the port from ConfigureClient, not the one typed for the failed test.
  EXPECT_EQ(harness.config.Get(&AddinSettings::sslPort), server_->secure());

  harness.messages.Clear();
  Find<QLineEdit>(&dialog, "208")->clear();
  QTest::mouseClick(Find<QPushButton>(&dialog, "1"), Qt::LeftButton);
  // Checked right after the click, without waiting: an empty address is refused at once and no
  // connection is started.
  EXPECT_FALSE(dialog.check().Busy());  // nothing to test
  EXPECT_EQ(harness.Balloons(),
            std::vector<std::string>{"208: Connect failed!: Please specify the server address and port"});
}

// The test of a server that takes its time runs beside the UI thread: the window keeps
// working (a timer fires, Cancel closes it), and its late answer changes nothing.
TEST_F(DetailDialogsTest, ServerDetailsNeverBlockTheUiThread) {
  SilentListener silent;
  // Set before the test starts. Two seconds are far longer than the 10 ms timer below, so the test
  // is still running when it fires, yet short enough for the final wait to see it end.
  harness.context.connectionOptions.replyTimeout = std::chrono::seconds(2);
  CServerDetail dialog(harness.context);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Type(Find<QSpinBox>(&dialog, "209"), silent.port());
  QTest::mouseClick(Find<QPushButton>(&dialog, "1"), Qt::LeftButton);
  ASSERT_TRUE(dialog.check().Busy());
  // OK is disabled while a test runs, so a second one cannot be started beside it.
  EXPECT_FALSE(Find<QPushButton>(&dialog, "1")->isEnabled());
  bool ticked = false;
  QTimer::singleShot(10, [&] { ticked = true; });
  // The timer fires only if events are handled on this thread, so a connection that blocked it
  // would show here.
  ASSERT_TRUE(WaitFor([&] { return ticked; }));
  EXPECT_TRUE(dialog.check().Busy());  // the test still waits for the silent server
  QTest::mouseClick(Find<QPushButton>(&dialog, "2"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The dialog is closed but its test still runs. Waiting for its end lets the late answer arrive
  // first; otherwise the two checks below would hold merely because nothing had come back yet.
  ASSERT_TRUE(WaitFor([&] { return !dialog.check().Busy(); }));
  EXPECT_TRUE(harness.messages.shown().empty());
  EXPECT_EQ(harness.config.Get(&AddinSettings::port), server_->plain());
}

TEST_F(DetailDialogsTest, LoginDetailsKeepAPasswordOnlyWhenTheServerTakesIt) {
  harness.config.SetPassword("old and wrong");
  CUserDetail dialog(harness.context);
  EXPECT_EQ(dialog.windowTitle(), "Login details");
  auto* user = Find<QLineEdit>(&dialog, "217");
  auto* password = Find<QLineEdit>(&dialog, "216");
  EXPECT_EQ(user->text(), "admin");
  // The user is fixed here; the password is the only thing this dialog can change.
  EXPECT_FALSE(user->isEnabled());
  EXPECT_EQ(password->text(), "old and wrong");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Type(password, "still wrong");
  PressOk(dialog);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(harness.Balloons(), std::vector<std::string>{"216: Login failed!: Login password is incorrect."});
  // The refused password is not kept, and the stored one stays although it is wrong too.
  EXPECT_EQ(harness.config.Get(&AddinSettings::password), "old and wrong");

  Type(password, "secret");
  PressOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(harness.config.Get(&AddinSettings::password), "secret");
  EXPECT_FALSE(harness.config.dirty());  // saved
}

TEST_F(DetailDialogsTest, LoginDetailsWithoutAServerSayWhy) {
  // The user and password are still right, so the dead port is the only cause of the failure. The
  // balloon stands at the password field but names the connection, not the login.
  harness.config.Set(&AddinSettings::port, korvel::testing::FreePort());
  CUserDetail dialog(harness.context);
  PressOk(dialog);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(harness.Balloons().size(), 1u);
  EXPECT_EQ(harness.Balloons()[0].rfind("216: Connect failed: ", 0), 0u) << harness.Balloons()[0];
}

}  // namespace
}  // namespace korvel::addin::ui
