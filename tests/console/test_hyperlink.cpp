// SPDX-License-Identifier: Apache-2.0
// The link control of the About box and the box itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cerrno>

#include "console/about_box.h"
#include "console/hyperlink.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

// Follows a link from the click to the desktop and back to the message on failure. OpenLink asks
// the desktop first and then goes through a colon-separated list of browser commands; what it
// returns is either success or a number that OpenErrorMessage puts into words. The HyperLink
// control builds on this and shows the outcome as its visited colour or a warning, and the About
// box holds such a control. Recorders stand in for desktop and message boxes, so no browser is
// started.
TEST(HyperLinkTexts, EveryOpenErrorHasItsTextAndOthersAreUnknown) {
  const std::pair<int, const char*> kCases[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {26, "A sharing violation occurred. "},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
      {4, "Unknown Error (4) occurred."},
      {-7, "Unknown Error (-7) occurred."},
  };
  for (auto [code, text] : kCases) {
    EXPECT_EQ(OpenErrorMessage(code), QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(text)) << code;
  }
  // Runs over the table itself, so an entry whose code falls through to the text for unknown
  // errors is found even if the list above lacks it.
  for (const OpenErrorText& entry : kOpenErrorTexts) {
    EXPECT_FALSE(OpenErrorMessage(entry.code).contains("Unknown")) << entry.code;
  }
}

TEST(HyperLinkOpen, TheDesktopFirstThenBrowserWithAnArgumentList) {
  test::RecordingDesktopOpener opener;
  EXPECT_EQ(OpenLink(opener, "https://www.korvel.example/", "firefox"), kOpenSucceeded);
  EXPECT_TRUE(opener.programs.empty());

  opener.openSucceeds = false;
  // An address with shell characters stays one argument; nothing is run through a shell.
  const QString address = "https://x.example/?a=1;rm -rf ~&b=$(id)";
  // An entry without %s gets the address as its only argument. The first program that starts ends
  // the search, so the second entry is not tried.
  EXPECT_EQ(OpenLink(opener, address, "missing-browser:\"/opt/my browser/run\" --new-tab %s"), kOpenSucceeded);
  ASSERT_EQ(opener.programs.size(), 1u);
  EXPECT_EQ(opener.programs[0].program, "missing-browser");
  EXPECT_EQ(opener.programs[0].arguments, QStringList{address});

  opener.programs.clear();
  opener.startSucceeds = false;
  // Every start now fails with ENOENT, so both entries are tried and the failure comes back as 2,
  // the code for a file not found.
  opener.startCode = ENOENT;
  EXPECT_EQ(OpenLink(opener, address, "first:\"/opt/my browser/run\" --new-tab %s"), 2);
  ASSERT_EQ(opener.programs.size(), 2u);
  // The quotes keep the blank inside the program's path, and %s is replaced as one whole argument.
  EXPECT_EQ(opener.programs[1].program, "/opt/my browser/run");
  EXPECT_EQ(opener.programs[1].arguments, (QStringList{"--new-tab", address}));

  opener.programs.clear();
  EXPECT_EQ(OpenLink(opener, address, ""), 31);  // no program for addresses at all
  EXPECT_TRUE(opener.programs.empty());
  // The system's error number is translated, not passed on: EACCES, 13 on Linux, becomes 5, the
  // code for denied access.
  opener.startCode = EACCES;
  EXPECT_EQ(OpenLink(opener, address, "browser"), 5);
}

TEST(HyperLinkControl, ItsTextAddressVisitedStateAndError) {
  test::RecordingDesktopOpener opener;
  test::RecordingMessageBoxes messages;
  // Text and address fill in for each other: an empty text shows the address, and an empty
  // address, as in the second control, is taken from the text.
  HyperLink empty({}, "https://www.korvel.example/", opener, messages);
  EXPECT_EQ(empty.text(), "https://www.korvel.example/");
  EXPECT_EQ(empty.toolTip(), "https://www.korvel.example/");
  HyperLink textOnly("https://text.example/", {}, opener, messages);
  EXPECT_EQ(textOnly.address(), "https://text.example/");

  textOnly.show();
  QTest::mouseClick(&textOnly, Qt::LeftButton);
  ASSERT_EQ(opener.urls.size(), 1u);
  EXPECT_EQ(opener.urls[0], QUrl("https://text.example/"));
  EXPECT_TRUE(textOnly.visited());
  EXPECT_EQ(textOnly.palette().color(QPalette::WindowText), HyperLink::VisitedColour());
  EXPECT_TRUE(messages.shown().empty());

  opener.openSucceeds = false;
  ::setenv("BROWSER", "", 1);
  // With an empty browser list and a desktop that refuses, the outcome is 31 whatever browser the
  // machine has. The key takes the same path as the click.
  QTest::keyClick(&textOnly, Qt::Key_Space);
  // A failed opening takes the visited mark back, although the click before it had succeeded.
  EXPECT_FALSE(textOnly.visited());
  EXPECT_EQ(textOnly.palette().color(QPalette::WindowText), HyperLink::LinkColour());
  const test::ShownMessage shown = testing::LastShown(messages);
  EXPECT_EQ(shown.objectName, "hyperlinkErrorMessage");
  EXPECT_EQ(shown.title, "Korvel Service");
  EXPECT_EQ(shown.text, OpenErrorMessage(31));
  EXPECT_EQ(shown.icon, common::ui::MessageIcon::Warning);
  ::unsetenv("BROWSER");
}

TEST(AboutBoxWindow, ShowsTitleVersionAndTheHomePageLink) {
  test::RecordingDesktopOpener opener;
  test::RecordingMessageBoxes messages;
  // Set before the box is built, so that its link is created with this address.
  SetHomePageAddress("https://support.example.org/korvel");
  AboutBox box(messages, opener);
  EXPECT_EQ(box.windowTitle(), "About Korvel Administrator");
  EXPECT_EQ(box.findChild<QLabel*>("aboutTitle")->text(), "Korvel Administrator");
  EXPECT_EQ(box.findChild<QLabel*>("aboutVersion")->text(), ProductVersion());
  EXPECT_EQ(ProductVersion().split('.').size(), 4);
  EXPECT_EQ(box.link()->address(), "https://support.example.org/korvel");
  box.show();
  QTest::mouseClick(box.link(), Qt::LeftButton);
  ASSERT_EQ(opener.urls.size(), 1u);
  EXPECT_EQ(opener.urls[0], QUrl("https://support.example.org/korvel"));
  box.findChild<QPushButton*>("aboutOk")->click();
  EXPECT_EQ(box.result(), QDialog::Accepted);
  // The address outlives the box, so it is put back for later tests in the same process; an empty
  // one brings back the default.
  SetHomePageAddress({});
  EXPECT_EQ(HomePageAddress(), "https://www.korvel.example/");
}

}  // namespace
}  // namespace korvel::console
