// SPDX-License-Identifier: Apache-2.0
// The ribbon description: a good one parsed whole, every kind of bad one refused with a reason,
// and button presses dispatched to the add-in's callbacks by name.
#include "platform/host/ribbon.h"

#include <gtest/gtest.h>

namespace korvel::platform::host {
namespace {

// Feeds ribbon descriptions as XML text through ParseRibbonXml and checks either the parsed tabs,
// groups and buttons or the error text, then presses buttons of a parsed ribbon against a
// recording target. Document wraps a fragment of tabs in the XML declaration, the customUI root
// and the ribbon element, so a case spells out just the part it is about. The root element stands
// on the second line of that text, and the check of the line number in the error relies on this.
// Passing another namespace makes an otherwise good document fail.
std::string Document(const std::string& tabs, const std::string& space = std::string(kRibbonNamespace)) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customUI xmlns=\"" + space + "\">\n<ribbon><tabs>" + tabs +
         "</tabs></ribbon></customUI>\n";
}

// The first button sets size and leaves out tag and enabled, the second does the reverse, so one
// fragment covers given attributes as well as the values that stand in for absent ones.
const char* const kTwoButtons =
    "<tab id=\"Korvel\" label=\"Korvel\"><group id=\"KorvelTool\" label=\"Korvel Tool\">"
    "<button id=\"Synchronize\" label=\"Synchronize\" supertip=\"Synchronize with Korvel\" "
    "imageMso=\"ListSynchronize\" size=\"large\" onAction=\"SynchronizeClicked\"/>"
    "<button id=\"Settings\" label=\"Settings...\" supertip=\"Setting options for Korvel\" "
    "imageMso=\"Gear\" onAction=\"SettingsClicked\" tag=\"t\" enabled=\"false\"/>"
    "</group></tab>";

TEST(RibbonXml, AGoodDescriptionGivesItsTabGroupsAndButtons) {
  const RibbonParseResult result = ParseRibbonXml(Document(kTwoButtons));
  ASSERT_TRUE(result.ribbon) << result.error;
  ASSERT_EQ(result.ribbon->tabs.size(), 1u);
  const RibbonTab& tab = result.ribbon->tabs[0];
  EXPECT_EQ(tab.id, "Korvel");
  EXPECT_EQ(tab.label, "Korvel");
  ASSERT_EQ(tab.groups.size(), 1u);
  EXPECT_EQ(tab.groups[0].label, "Korvel Tool");
  ASSERT_EQ(tab.groups[0].buttons.size(), 2u);
  const RibbonButton& sync = tab.groups[0].buttons[0];
  EXPECT_EQ(sync.label, "Synchronize");
  EXPECT_EQ(sync.supertip, "Synchronize with Korvel");
  EXPECT_EQ(sync.imageMso, "ListSynchronize");
  EXPECT_TRUE(sync.large);
  EXPECT_EQ(sync.onAction, "SynchronizeClicked");
  const RibbonButton& settings = tab.groups[0].buttons[1];
  EXPECT_FALSE(settings.large);
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.tag, "t");
  // Addresses are compared, so FindButton has to return the button inside the parsed ribbon and
  // not a copy; the pointer is good no longer than result.ribbon. An unknown id gives null.
  EXPECT_EQ(result.ribbon->FindButton("Settings"), &settings);
  EXPECT_EQ(result.ribbon->FindButton("None"), nullptr);
}

TEST(RibbonXml, BadDescriptionsAreRefusedWithTheReason) {
  const std::string button = "<button id=\"b\" onAction=\"A\"/>";
  // Left open, so each case that uses it closes the group and the tab itself. The "not well
  // formed" case with a button leaves them open.
  const std::string tab = "<tab id=\"t\"><group id=\"g\">";
  // Each entry pairs a document with a piece of the expected error, matched as a substring. The
  // last one is nothing but spaces, one byte over the limit, and must be refused for its size, not
  // for its content.
  const std::pair<std::string, const char*> cases[] = {
      {Document(kTwoButtons, "urn:other"), "namespace"},
      {"<ribbon xmlns=\"urn:korvel:host:customui\"/>", "must begin with <customUI>"},
      {Document(tab + "<button id=\"b\"/></group></tab>"), "has no onAction"},
      {Document(tab + "<button onAction=\"A\"/></group></tab>"), "has no id"},
      {Document(tab + button + button + "</group></tab>"), "used twice"},
      {Document(tab + "<button id=\"b\" onAction=\"A\" size=\"huge\"/></group></tab>"), "size"},
      {Document(tab + "<button id=\"b\" onAction=\"A\" enabled=\"yes\"/></group></tab>"), "enabled"},
      {Document(tab + "<button id=\"b\" onAction=\"A\" getLabel=\"X\"/></group></tab>"), "no attribute \"getLabel\""},
      {Document(tab + "<menu id=\"m\"/></group></tab>"), "<menu> is not allowed inside <group>"},
      {Document("<group id=\"g\"/>"), "<group> is not allowed inside <tabs>"},
      {Document(tab + "words</group></tab>"), "text is not allowed"},
      {Document(tab + "<button id=\"b\" onAction=\"A\">"), "not well formed"},
      {"<?xml version=\"1.0\"?><!DOCTYPE customUI [<!ENTITY e \"x\">]><customUI xmlns=\"urn:korvel:host:customui\"/>",
       "document type"},
      {"<customUI xmlns=\"urn:korvel:host:customui\"/>", "no <ribbon>"},
      {"<customUI xmlns=\"urn:korvel:host:customui\"><ribbon/><ribbon/></customUI>", "more than one <ribbon>"},
      {"", "not well formed"},
      {std::string(kMaxRibbonXmlBytes + 1, ' '), "larger than"},
  };
  for (const auto& [xml, reason] : cases) {
    const RibbonParseResult result = ParseRibbonXml(xml);
    EXPECT_FALSE(result.ribbon) << xml;
    EXPECT_NE(result.error.find(reason), std::string::npos) << xml << "\n -> " << result.error;
  }
  // The reason names the line.
  EXPECT_EQ(ParseRibbonXml(Document(kTwoButtons, "urn:other")).error.rfind("line 2: ", 0), 0u);
}

struct RecordingDispatch : RibbonDispatch {
  std::vector<std::string> calls;
  // The target lives on the test's stack, so the reference counts are constants and Release
  // deletes nothing.
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  HResult QueryInterface(std::string_view, void**) override { return kErrNoInterface; }
  HResult InvokeAction(std::string_view name, const RibbonControl& control) override {
    // One action name is known here. Any other is answered with kErrUnknownName and leaves no
    // entry in calls.
    if (name != "SynchronizeClicked") return kErrUnknownName;
    calls.push_back(std::string(name) + " " + control.id);
    return kOk;
  }
};

TEST(RibbonXml, APressCallsTheButtonsActionByName) {
  const std::string xml = Document(
      "<tab id=\"t\"><group id=\"g\"><button id=\"Synchronize\" onAction=\"SynchronizeClicked\"/>"
      "<button id=\"Other\" onAction=\"Unknown\"/><button id=\"Off\" onAction=\"SynchronizeClicked\" "
      "enabled=\"0\"/></group></tab>");
  const RibbonParseResult result = ParseRibbonXml(xml);
  ASSERT_TRUE(result.ribbon) << result.error;
  RecordingDispatch target;
  EXPECT_EQ(PressRibbonButton(*result.ribbon, "Synchronize", target), kOk);
  EXPECT_EQ(PressRibbonButton(*result.ribbon, "Other", target), kErrUnknownName);
  // The action of "Off" is one the target knows, so kFalse can come from enabled="0" alone.
  EXPECT_EQ(PressRibbonButton(*result.ribbon, "Off", target), kFalse);
  EXPECT_EQ(PressRibbonButton(*result.ribbon, "Missing", target), kErrInvalidArg);
  // A single entry proves that neither the disabled button nor the missing id reached the target's
  // known action.
  EXPECT_EQ(target.calls, std::vector<std::string>{"SynchronizeClicked Synchronize"});
}

}  // namespace
}  // namespace korvel::platform::host
