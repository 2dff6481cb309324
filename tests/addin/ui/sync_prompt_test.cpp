// SPDX-License-Identifier: Apache-2.0
// The sync prompt: its text, and the answer of each way to close it.
#include "addin/ui/sync_prompt_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/addin/ui/ui_fixture.h"

namespace korvel::addin::ui {
namespace {

using Button = SyncPromptAnswer::Button;
using testing::Find;

TEST(SyncPromptTest, NamesTheFolderAsItStands) {
  // An owner's display name and a folder name with '%' in it come out as they are.
  CSyncPrompt prompt(QStringLiteral("Amy Pond(amy): 100% %1 Tasks"));
  // The name holds a literal %1. If the text were built by successive arg() calls, a later one
  // could replace it, so the full sentence is compared.
  EXPECT_EQ(prompt.windowTitle(), "Item conflicts");
  EXPECT_EQ(Find<QLabel>(&prompt, "233")->text(),
            "You may not have access right to Edit/Create/Delete items in the folder: \nAmy Pond(amy): 100% %1 "
            "Tasks.\n\nAll new items and changes may be lost if you would like to continue the synchronization.");
  EXPECT_EQ(Find<QCheckBox>(&prompt, "213")->text(), "Do this for all folders");
  EXPECT_FALSE(Find<QCheckBox>(&prompt, "213")->isChecked());
  EXPECT_TRUE(Find<QPushButton>(&prompt, "6")->isDefault());
}

TEST(SyncPromptTest, EachWayToCloseItGivesItsAnswer) {
  struct Case {
    const char* name;
    bool tick;
    std::function<void(CSyncPrompt&)> close;
    Button button;
  };
  // Makes a closing action for the button of that name. The lambda keeps only the pointer, which
  // stays valid because the names are string literals.
  auto click = [](const char* name) {
    return [name](CSyncPrompt& prompt) { QTest::mouseClick(Find<QPushButton>(&prompt, name), Qt::LeftButton); };
  };
  // Ticks are spread over accepting and cancelling rows, since the answer must report the box
  // however the prompt was closed. Escape with the box ticked therefore gives Cancel and
  // forAllFolders true.
  const Case cases[] = {
      {"Continue", true, click("6"), Button::Continue},
      {"Ignore", false, click("7"), Button::Ignore},
      {"Cancel", true, click("2"), Button::Cancel},
      {"Enter presses Continue", false, [](CSyncPrompt& p) { QTest::keyClick(&p, Qt::Key_Return); }, Button::Continue},
      {"Escape", true, [](CSyncPrompt& p) { QTest::keyClick(&p, Qt::Key_Escape); }, Button::Cancel},
      {"the close box", false,
       [](CSyncPrompt& p) {
         QCloseEvent close;
         QCoreApplication::sendEvent(&p, &close);
       },
       Button::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSyncPrompt prompt(QStringLiteral("Tasks"));
    prompt.show();
    // Simulated keys and clicks need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    if (c.tick) testing::ClickBox(Find<QCheckBox>(&prompt, "213"));
    c.close(prompt);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(prompt.answer().button, c.button);
    EXPECT_EQ(prompt.answer().forAllFolders, c.tick);
    // The dialog's result carries the button's own number, so a caller can use either and get the
    // same answer.
    EXPECT_EQ(prompt.result(), static_cast<int>(c.button));
  }
}

TEST(SyncPromptTest, TheKeyboardReachesEveryControlInOrder) {
  CSyncPrompt prompt(QStringLiteral("Tasks"));
  prompt.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
  // Focus starts on Continue, although the check box comes first in the Tab order. Enter therefore
  // answers the prompt at once.
  EXPECT_EQ(prompt.focusWidget()->objectName(), "6");
  EXPECT_EQ(testing::TabOrder(&prompt), (std::vector<QString>{"213", "6", "7", "2"}));
}

}  // namespace
}  // namespace korvel::addin::ui
