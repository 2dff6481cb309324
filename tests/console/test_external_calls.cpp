// SPDX-License-Identifier: Apache-2.0
// The pages' calls back into the console: only the seven methods with one 32-bit integer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/external_calls.h"

namespace korvel::console {
namespace {

// Turns the calls a page link makes into lines of text that can be compared. A link goes to
// DispatchExternalLink, which parses it, picks the method by its name and passes the number to the
// target; the target here appends both to one list, so the order of calls is kept as well. The
// returned bool says whether the link was a call, and a refused link must return false and leave
// the list empty.
class RecordingTarget final : public ExternalTarget {
 public:
  void SelectGroup(std::int32_t id) override { calls.push_back("SelectGroup " + std::to_string(id)); }
  void SelectFolder(std::int32_t id) override { calls.push_back("SelectFolder " + std::to_string(id)); }
  void SelectUser(std::int32_t id) override { calls.push_back("SelectUser " + std::to_string(id)); }
  void SelectUserFolder(std::int32_t id) override { calls.push_back("SelectUserFolder " + std::to_string(id)); }
  void SelectSetting(std::int32_t id) override { calls.push_back("SelectSetting " + std::to_string(id)); }
  void SelectUserFolderView(std::int32_t id) override { calls.push_back("SelectUserFolderView " + std::to_string(id)); }
  void SelectUserAccess(std::int32_t id) override { calls.push_back("SelectUserAccess " + std::to_string(id)); }
  std::vector<std::string> calls;
};

TEST(ExternalCalls, EachMethodReachesItsTargetWithItsNumber) {
  RecordingTarget target;
  // The loop runs over the method table itself, so a method added there without a line in the
  // expected list fails the comparison, and so does a changed order.
  for (const ExternalMethod& method : kExternalMethods) {
    EXPECT_TRUE(DispatchExternalLink(ExternalLink(method.name, 42), target)) << method.name;
  }
  EXPECT_TRUE(DispatchExternalLink("korvel:window.external.SelectSetting(-1)", target));
  // This and the next link carry the two ends of the 32-bit range, which still count as valid; the
  // numbers one step further out are among the refused links.
  EXPECT_TRUE(DispatchExternalLink("korvel:window.external.SelectGroup(2147483647)", target));
  EXPECT_TRUE(DispatchExternalLink("korvel:window.external.SelectGroup(-2147483648)", target));
  const std::vector<std::string> expected{
      "SelectGroup 42",          "SelectFolder 42",     "SelectUser 42",           "SelectUserFolder 42",
      "SelectSetting 42",        "SelectUserFolderView 42", "SelectUserAccess 42", "SelectSetting -1",
      "SelectGroup 2147483647", "SelectGroup -2147483648"};
  EXPECT_EQ(target.calls, expected);
}

TEST(ExternalCalls, AnythingElseIsNoCall) {
  // A number is an optional minus and decimal digits, nothing else: a plus sign, a blank, 0x10 and
  // 5.0 are refused even though common conversion functions accept some of them. 2147483648 is one
  // above the largest value and must be refused, not wrapped round to a negative id. Text after
  // the closing bracket spoils the whole link, so the valid call in front of it is not made
  // either.
  const char* kRefused[] = {
      "",
      "korvel:",
      "window.external.SelectGroup(5)",            // no scheme
      "http://example.org/",                       // another scheme
      "javascript:window.external.SelectGroup(5)",
      "korvel:window.external.selectgroup(5)",     // names match exactly
      "korvel:window.external.DeleteEverything(5)",
      "korvel:window.external.SelectGroup",
      "korvel:window.external.SelectGroup()",
      "korvel:window.external.SelectGroup(5,6)",
      "korvel:window.external.SelectGroup( 5)",
      "korvel:window.external.SelectGroup(5 )",
      "korvel:window.external.SelectGroup(+5)",
      "korvel:window.external.SelectGroup(0x10)",
      "korvel:window.external.SelectGroup(5.0)",
      "korvel:window.external.SelectGroup(2147483648)",
      "korvel:window.external.SelectGroup(-2147483649)",
      "korvel:window.external.SelectGroup(99999999999999999999999)",
      "korvel:window.external.SelectGroup(5);window.external.SelectUser(1)",
      "korvel:window.external.SelectGroup(5))",
      "korvel:window.other.SelectGroup(5)",
      "korvel:window.external.SelectGroup(5)x",
  };
  RecordingTarget target;
  for (const char* link : kRefused) {
    // Parser and dispatcher are asked separately, so a link that one refuses and the other lets
    // through is noticed.
    EXPECT_FALSE(ParseExternalLink(link).has_value()) << link;
    EXPECT_FALSE(DispatchExternalLink(link, target)) << link;
  }
  EXPECT_TRUE(target.calls.empty());
}

}  // namespace
}  // namespace korvel::console
