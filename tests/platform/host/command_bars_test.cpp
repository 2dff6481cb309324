// SPDX-License-Identifier: Apache-2.0
// The command-bar model: where controls go, what FindControl finds, deletion, click events and
// the change handler the window relies on.
#include "platform/host/command_bars.h"

#include <gtest/gtest.h>

#include "platform/host/application.h"

namespace korvel::platform::host {
namespace {

// Drives the command-bar model without a window: bars hold controls, popups hold controls of their
// own, and buttons pass clicks to advised sinks. Calls answer with result codes and hand objects
// out as shared pointers, so a test can keep a control past its deletion and check how it behaves
// once detached. Positions count from one. AddButton makes two shown changes, the add and the
// caption, and the change-handler test counts on both.
std::shared_ptr<CommandBarControl> AddButton(CommandBarControls& controls, std::string caption,
                                             std::optional<int> before = std::nullopt) {
  std::shared_ptr<CommandBarControl> control;
  EXPECT_EQ(controls.Add(ControlType::kButton, kCustomControlId, {}, before, true, control), kOk);
  control->SetCaption(std::move(caption));
  return control;
}

// Keeps the order of All(), so one vector comparison checks positions and count together.
std::vector<std::string> Captions(const CommandBarControls& controls) {
  std::vector<std::string> captions;
  for (const auto& control : controls.All()) captions.push_back(control->Caption());
  return captions;
}

TEST(CommandBars, ControlsGoWhereBeforeSaysAndBadArgumentsAreRefused) {
  CommandBars bars;
  std::shared_ptr<CommandBar> bar;
  ASSERT_EQ(bars.Add("KORVEL", BarPosition::kTop, false, true, bar), kOk);
  EXPECT_FALSE(bar->Visible());
  AddButton(bar->Controls(), "b");
  AddButton(bar->Controls(), "d");
  // The new control takes the place named and pushes the rest back: b d becomes a b d, then c at 3
  // gives a b c d. Place 5, one past the last of four, appends e.
  AddButton(bar->Controls(), "a", 1);
  AddButton(bar->Controls(), "c", 3);
  AddButton(bar->Controls(), "e", 5);
  EXPECT_EQ(Captions(bar->Controls()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(bar->Controls().Item(3)->Index(), 3);
  EXPECT_EQ(bar->Controls().Item(0), nullptr);
  EXPECT_EQ(bar->Controls().Item(6), nullptr);

  std::shared_ptr<CommandBarControl> control;
  EXPECT_EQ(bar->Controls().Add(ControlType::kButton, 1, {}, 0, true, control), kErrInvalidArg);
  // With five controls the highest place is 6, one past the last, so 0 and 7 lie just outside the
  // range.
  EXPECT_EQ(bar->Controls().Add(ControlType::kButton, 1, {}, 7, true, control), kErrInvalidArg);
  EXPECT_EQ(bar->Controls().Add(static_cast<ControlType>(4), 1, {}, std::nullopt, true, control), kErrInvalidArg);
  // The three refused calls share this pointer, so none of them may have set it.
  EXPECT_EQ(control, nullptr);

  // Names are unique in any letter case.
  std::shared_ptr<CommandBar> twin;
  EXPECT_EQ(bars.Add("korvel", BarPosition::kTop, false, true, twin), kErrInvalidArg);
  EXPECT_EQ(bars.Add("", BarPosition::kTop, false, true, twin), kErrInvalidArg);
  EXPECT_EQ(bars.Item("Korvel"), bar);
}

TEST(CommandBars, FindControlSearchesTheMenuBarAndItsPopups) {
  CommandBars bars;
  std::shared_ptr<CommandBar> menu;
  // The true in third place makes this the menu bar: it reports kMenuBar although kTop was passed.
  ASSERT_EQ(bars.Add("Menu Bar", BarPosition::kTop, true, false, menu), kOk);
  EXPECT_EQ(bars.ActiveMenuBar(), menu);
  EXPECT_EQ(menu->Position(), BarPosition::kMenuBar);
  std::shared_ptr<CommandBarControl> file, tools, nested;
  ASSERT_EQ(menu->Controls().Add(ControlType::kPopup, 30002, {}, std::nullopt, false, file), kOk);
  ASSERT_EQ(menu->Controls().Add(ControlType::kPopup, kToolsMenuId, {}, std::nullopt, false, tools), kOk);
  ASSERT_EQ(tools->AsPopup()->Controls().Add(ControlType::kPopup, 4242, {}, std::nullopt, false, nested), kOk);
  EXPECT_EQ(bars.FindControl(kToolsMenuId), tools);
  EXPECT_EQ(bars.FindControl(4242), nested);
  // 4242 sits one level down, inside the tools popup. With false the search stays among the bar's
  // own controls, while bars.FindControl goes into popups.
  EXPECT_EQ(menu->Controls().FindControl(4242, false), nullptr);
  EXPECT_EQ(bars.FindControl(99), nullptr);
  EXPECT_EQ(tools->AsButton(), nullptr);
}

TEST(CommandBars, DeletedControlsAndBarsBelongToNothingAndStayUsable) {
  CommandBars bars;
  std::shared_ptr<CommandBar> bar;
  ASSERT_EQ(bars.Add("KORVEL", BarPosition::kTop, false, true, bar), kOk);
  std::shared_ptr<CommandBarControl> popup;
  ASSERT_EQ(bar->Controls().Add(ControlType::kPopup, 1, {}, std::nullopt, true, popup), kOk);
  // One button goes inside the popup and one beside it: deleting the popup must take the first
  // along and leave the second until the bar goes.
  auto inner = AddButton(popup->AsPopup()->Controls(), "inner");
  auto outer = AddButton(bar->Controls(), "outer");

  EXPECT_EQ(popup->Delete(), kOk);
  EXPECT_TRUE(popup->Deleted());
  EXPECT_TRUE(inner->Deleted());
  // Places start at 1, so 0 says the control is in no collection.
  EXPECT_EQ(popup->Index(), 0);
  EXPECT_EQ(popup->Delete(), kErrUnexpected);
  std::shared_ptr<CommandBarControl> late;
  // The popup's collection can still be reached after the deletion, but it takes no new controls.
  EXPECT_EQ(popup->AsPopup()->Controls().Add(ControlType::kButton, 1, {}, std::nullopt, true, late), kErrUnexpected);
  EXPECT_EQ(Captions(bar->Controls()), std::vector<std::string>{"outer"});

  EXPECT_EQ(bar->Delete(), kOk);
  EXPECT_EQ(bars.Count(), 0);
  EXPECT_TRUE(outer->Deleted());
  EXPECT_EQ(bar->Delete(), kErrUnexpected);
  outer->SetCaption("still fine");  // no crash, nothing shown
  // A deleted button answers false, as a disabled or a cancelled one does.
  EXPECT_FALSE(outer->AsButton()->Execute());
}

// Counts its clicks and can cancel, or run code, in the middle of one. It sets cancelDefault but
// does not reset it, so it cannot undo a cancel that is already there.
struct CountingSink : CommandBarButtonEvents {
  int clicks = 0;
  bool cancel = false;
  std::function<void()> during;
  void Click(CommandBarButton&, bool& cancelDefault) override {
    ++clicks;
    if (cancel) cancelDefault = true;
    if (during) during();
  }
};

TEST(CommandBars, ClickEventsReachTheAdvisedSinksInOrderUntilUnadvised) {
  CommandBars bars;
  std::shared_ptr<CommandBar> bar;
  ASSERT_EQ(bars.Add("KORVEL", BarPosition::kTop, false, true, bar), kOk);
  // The reference outlives the temporary shared pointer because the bar still holds the control.
  CommandBarButton& button = *AddButton(bar->Controls(), "Synchronize")->AsButton();
  CountingSink first, second;
  const auto firstCookie = button.Advise(first);
  const auto secondCookie = button.Advise(second);
  EXPECT_NE(firstCookie, secondCookie);
  EXPECT_TRUE(button.Execute());
  EXPECT_EQ(first.clicks, 1);
  EXPECT_EQ(second.clicks, 1);

  // A sink that unadvises the next one during the click: that one is not called.
  first.during = [&] { EXPECT_EQ(button.Unadvise(secondCookie), kOk); };
  first.cancel = true;
  // False comes from the cancel by first, not from the lost sink.
  EXPECT_FALSE(button.Execute());
  EXPECT_EQ(second.clicks, 1);
  EXPECT_EQ(button.Unadvise(secondCookie), kErrNoConnection);
  // Left in place, it would unadvise a cookie that is already gone and fail its own expectation on
  // a further click.
  first.during = nullptr;

  button.SetEnabled(false);
  EXPECT_FALSE(button.Execute());
  // Still 2, because the disabled button returned without calling the sink.
  EXPECT_EQ(first.clicks, 2);
  EXPECT_EQ(button.Unadvise(firstCookie), kOk);
  EXPECT_EQ(button.SinkCount(), 0u);
}

TEST(CommandBars, EveryShownChangeCallsTheChangeHandler) {
  CommandBars bars;
  int changes = 0;
  bars.SetChangeHandler([&] { ++changes; });
  std::shared_ptr<CommandBar> bar;
  ASSERT_EQ(bars.Add("KORVEL", BarPosition::kTop, false, true, bar), kOk);
  EXPECT_EQ(changes, 1);
  bar->SetVisible(true);
  auto button = AddButton(bar->Controls(), "x");  // add and caption
  // One for adding the bar, one for showing it and two from AddButton.
  EXPECT_EQ(changes, 4);
  button->AsButton()->SetFace(FaceImage{{1, 2, 3}});
  button->AsButton()->SetStyle(ButtonStyle::kIconAndCaption);
  button->SetTooltipText("t");
  button->SetEnabled(false);
  button->SetVisible(false);
  button->SetBeginGroup(true);
  // Six shown properties with one call each: 4 + 6 = 10.
  EXPECT_EQ(changes, 10);
  button->SetTag("not shown");
  EXPECT_EQ(changes, 10);
  EXPECT_EQ(button->Delete(), kOk);
  EXPECT_EQ(changes, 11);
  button->SetCaption("gone");
  // A deleted control no longer reports to the handler.
  EXPECT_EQ(changes, 11);
}

TEST(Application, MajorVersionIsTheNumberBeforeTheFirstDot) {
  // The dot is required: "16." gives 16 but "14" gives nothing. What stands before it must be
  // digits alone, at least one, and fit the result, which 99999999999 does not in a 32-bit int.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"14.0.0.4760", 14}, {"12.0.6423", 12}, {"16.", 16}, {"9.1", 9},
      {"14", std::nullopt}, {"", std::nullopt}, {".14", std::nullopt}, {"x4.0", std::nullopt},
      {"1 4.0", std::nullopt}, {"99999999999.0", std::nullopt},
  };
  for (const auto& [text, major] : cases) EXPECT_EQ(MajorVersion(text), major) << text;
}

}  // namespace
}  // namespace korvel::platform::host
