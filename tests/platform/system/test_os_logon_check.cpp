// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "platform/system/pam_logon.h"

namespace korvel::platform::sys {
namespace {

// Checks the text that explains why operating system logins cannot be checked. The description
// works on a plain record of facts, so the first test can start from a record with everything in
// place and spoil one point per case, without touching the machine. The second test gathers the
// real facts of the running process and checks only what holds on any machine.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OsLogonCheck, SaysWhyOperatingSystemLoginsCannotBeCheckedAndWhatFixesIt) {
  OsLogonFacts ready;
  ready.service = "korvel";
  ready.serviceFile = "/etc/pam.d/korvel";
  ready.serviceFileExists = true;
  ready.account = "korvel";
  ready.shadowReadable = true;
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(OsLogonFacts&);
    const char* expected;  // empty: no problem
  };
  const Case cases[] = {
      {"everything in place", [](OsLogonFacts&) {}, ""},
      {"no PAM service file", [](OsLogonFacts& f) { f.serviceFileExists = false; }, "/etc/pam.d/korvel is missing"},
      {"shadow unreadable", [](OsLogonFacts& f) { f.shadowReadable = false; }, "adduser korvel shadow"},
      {"root reads shadow itself", [](OsLogonFacts& f) {
         f.shadowReadable = false;
         // The shadow file stays unreadable here; being privileged is what makes that no problem.
         f.privileged = true;
       }, ""},
      {"the test double needs no shadow", [](OsLogonFacts& f) {
         f.shadowReadable = false;
         f.shadowNeeded = false;
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OsLogonFacts facts = ready;
    c.change(facts);
    const std::string problem = DescribeOsLogonProblem(facts);
    // Every string contains the empty string, so a case without a problem needs an exact
    // comparison.
    if (*c.expected == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_TRUE(Contains(problem, c.expected)) << problem;
    }
  }
}

TEST(OsLogonCheck, GathersTheFactsOfThisProcess) {
  const OsLogonFacts facts = GatherOsLogonFacts();
  EXPECT_EQ(facts.service, PamServiceName());
  EXPECT_TRUE(Contains(facts.serviceFile, "/" + facts.service));
  EXPECT_FALSE(facts.account.empty());
}

}  // namespace
}  // namespace korvel::platform::sys
