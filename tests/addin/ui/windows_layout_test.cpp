// SPDX-License-Identifier: Apache-2.0
// Every window of the add-in lays out at a small and at a large font without squeezing a
// control below what its text needs, and Tab walks its controls in the order they are read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTabWidget>

#include "addin/ui/access_dialog.h"
#include "addin/ui/config_wizard.h"
#include "addin/ui/reconfig_dialog.h"
#include "addin/ui/server_detail_dialog.h"
#include "addin/ui/setting_sheet.h"
#include "addin/ui/sync_progress_window.h"
#include "addin/ui/sync_prompt_dialog.h"
#include "addin/ui/user_detail_dialog.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/support/addin/ui/fake_sync_runner.h"
#include "tests/support/addin/ui/fake_tray_icon.h"

namespace korvel::addin::ui {
namespace {

using testing::Squeezed;
using testing::TabOrder;
using Names = std::vector<QString>;

// Shows the window and tells what it squeezed.
Names ShownSqueezed(QWidget& window) {
  // A window has its final geometry only once it is exposed, so the sizes are compared after the
  // wait. EXPECT rather than ASSERT is used because the function returns a value.
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_GE(window.width(), window.minimumSizeHint().width());
  EXPECT_GE(window.height(), window.minimumSizeHint().height());
  return Squeezed(&window);
}

// Runs each TEST_P once per font size, the parameter being the point size. The font is set in
// SetUp so that the windows, which the test bodies create, are built with it. It belongs to the
// whole application, so TearDown puts the old one back; otherwise later tests in the same process
// would lay out with the wrong font.
class WindowsLayoutTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved = QApplication::font();
    QFont font = saved;
    font.setPointSize(GetParam());
    QApplication::setFont(font);
    // The long name gives windows that list shares wide content to lay out, not just an empty
    // tree.
    harness.shares.rows = {{"E1", "A folder with a rather long name for its tree", 0, 1, 0, true}};
  }
  void TearDown() override { QApplication::setFont(saved); }

  QFont saved;
  testing::WindowsHarness harness;
  korvel::testing::FakeTrayIcon tray;
  korvel::testing::FakeSyncRunner runner;
};

TEST_P(WindowsLayoutTest, TheProgressWindowAndTheDialogsOfARun) {
  CSyncProgress progress(harness.config, harness.git, runner, tray);
  progress.AddStep("Synchronize Amy Pond(amy): Projects folder... 12/40");
  EXPECT_EQ(ShownSqueezed(progress), Names{});
  // The window is already exposed, so its other state is measured with Squeezed alone.
  progress.ToggleDetails();
  EXPECT_EQ(Squeezed(&progress), Names{});

  CSyncPrompt prompt(QStringLiteral("Amy Pond(amy): Projects"));
  EXPECT_EQ(ShownSqueezed(prompt), Names{});
  CServerDetail server(harness.context);
  EXPECT_EQ(ShownSqueezed(server), Names{});
  CUserDetail user(harness.context);
  EXPECT_EQ(ShownSqueezed(user), Names{});
  CReconfigDlg reconfig(harness.context);
  EXPECT_EQ(ShownSqueezed(reconfig), Names{});
  // Connect is not called on this connection, so the dialog is laid out without a server behind
  // it.
  CServerConnection connection(testing::TestConnectionOptions());
  CAccess access(harness.context, connection, 1);
  EXPECT_EQ(ShownSqueezed(access), Names{});
}

TEST_P(WindowsLayoutTest, EveryPageOfTheSettingsSheet) {
  // Set before the sheet is constructed, so that the sheet is built for a configured client.
  harness.config.Set(&AddinSettings::configured, 1);
  CSettingSheet sheet(harness.context);
  EXPECT_EQ(ShownSqueezed(sheet), Names{});
  // The check above covers the page the sheet opens on, so the loop starts at the second tab.
  for (int tab = 1; tab < sheet.tabs()->count(); ++tab) {
    sheet.tabs()->setCurrentIndex(tab);
    // Qt lays out a newly shown page through posted events. Without handling them here, Squeezed
    // could read sizes from before the switch.
    QCoreApplication::processEvents();
    EXPECT_EQ(Squeezed(&sheet), Names{}) << sheet.tabs()->tabText(tab).toStdString();
  }
}

TEST_P(WindowsLayoutTest, EveryPageOfTheWizardFitsInIt) {
  CMyWizardSheet wizard(harness.context);
  wizard.show();
  // Fatal on purpose: the page size read below means nothing if the wizard never appeared.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
  QCoreApplication::processEvents();
  EXPECT_EQ(Squeezed(&wizard), Names{});
  // The laid-out size of the first page stands for the room that each page gets. The pages are
  // compared by their minimum size hints, so none has to be visited with next().
  const QSize room = wizard.currentPage()->size();
  for (const int id : wizard.pageIds()) {
    const QSize needed = wizard.page(id)->minimumSizeHint();
    EXPECT_LE(needed.width(), room.width()) << id;
    EXPECT_LE(needed.height(), room.height()) << id;
  }
}

// Yields two runs of each test, with names ending in Point8 and Point22. The suffix is built from
// letters and digits because googletest does not accept spaces or punctuation there.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowsLayoutTest, ::testing::Values(8, 22),
                         [](const ::testing::TestParamInfo<int>& font) {
                           return "Point" + std::to_string(font.param);
                         });

// A plain TEST, since the tab order does not depend on the font size. The lists are compared
// whole, so a control that is added, moved or switched off in a window changes the result and
// needs its list updated.
TEST(WindowsKeyboardTest, TabWalksEachWindowInReadingOrder) {
  testing::WindowsHarness harness;
  harness.config.Set(&AddinSettings::configured, 1);
  korvel::testing::FakeTrayIcon tray;
  korvel::testing::FakeSyncRunner runner;

  CSyncProgress progress(harness.config, harness.git, runner, tray);
  progress.ShowWindowMode();
  EXPECT_EQ(TabOrder(&progress), (Names{"205", "207", "213", "214", "219"}));  // Cancel only during a run

  CServerDetail server(harness.context);
  server.show();
  EXPECT_EQ(TabOrder(&server), (Names{"208", "214", "209", "1", "2"}));

  CServerConnection connection(testing::TestConnectionOptions());
  CAccess access(harness.context, connection, 1);
  access.show();
  EXPECT_EQ(TabOrder(&access), (Names{"209", "221", "1", "2"}));  // no user to add: 208 and Add are off

  CSettingSheet sheet(harness.context);
  sheet.show();
  sheet.tabs()->setCurrentIndex(2);
  // TabOrder gets the page and not the sheet, so the sheet's own buttons stay out of the list.
  EXPECT_EQ(TabOrder(sheet.page(2)), (Names{"217", "216", "212", "214", "209", "208", "206"}));

  CMyWizardSheet wizard(harness.context);
  wizard.show();
  // Moves on to the second page. Its list equals that of CServerDetail above without "1" and "2".
  wizard.next();
  EXPECT_EQ(TabOrder(wizard.currentPage()), (Names{"208", "214", "209"}));
}

}  // namespace
}  // namespace korvel::addin::ui
