// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/system/child_process.h"

namespace korvel::platform::sys {
namespace {

using namespace std::chrono_literals;

// Runs small system programs to their end and checks the exit status, the collected output and the
// time taken. RunToEnd gives the program's own exit status, or -1 when the time bound runs out or
// the program cannot be started. The cases press on the places where a parent can hang: input
// nobody reads, output that never stops, and a grandchild that keeps the output open. The last
// test looks at the environment list by itself.
TEST(ChildProcess, RunsToItsEndWithInputOutputAndEnvironment) {
  std::string output;
  EXPECT_EQ(RunToEnd({"/bin/cat"}, {}, 10s, &output, "line one\nline two\n"), 0);
  EXPECT_EQ(output, "line one\nline two\n");
  // The quotes in the script keep the space of "x y" in one argument. The same output string is
  // passed again, so the later check also shows that old output is replaced, not appended to.
  EXPECT_EQ(RunToEnd({"/bin/sh", "-c", "printf %s \"$KORVEL_CHILD_TEST\"; exit 3"}, {"KORVEL_CHILD_TEST=x y"}, 10s,
                     &output),
            3);
  EXPECT_EQ(output, "x y");
}

TEST(ChildProcess, AProgramThatOutlivesItsBoundIsKilled) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunToEnd({"/bin/sleep", "30"}, {}, 200ms), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(ChildProcess, InputThatIsNeverReadAndEndlessOutputStayWithinTheBound) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
  };
  const Case cases[] = {
      {"input never read", {"/bin/sleep", "30"}, std::string(4 * 1024 * 1024, 'x')},
      {"output without end", {"/bin/sh", "-c", "while :; do echo line; done"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    std::string output;
    EXPECT_EQ(RunToEnd(c.argv, {}, 300ms, &output, c.input), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_LE(output.size(), kMaxCollectedOutput);
  }
}

TEST(ChildProcess, LargeInputAndOutputFlowBothWays) {
  const std::string input(8 * 1024 * 1024 + 3, 'k');
  std::string output;
  // cat writes its output while its input is still arriving; only the first MiB is kept.
  EXPECT_EQ(RunToEnd({"cat"}, {}, 60s, &output, input), 0);
  EXPECT_EQ(output.size(), kMaxCollectedOutput);
  EXPECT_EQ(output, input.substr(0, kMaxCollectedOutput));
}

TEST(ChildProcess, AProgramThatLeavesAChildHoldingItsOutputStillEnds) {
  const auto started = std::chrono::steady_clock::now();
  std::string output;
  // The shell exits with 4 at once, but the background sleep inherits its output and holds it open
  // for 5 s. Waiting for end of file would break the 4 s limit below.
  EXPECT_EQ(RunToEnd({"sh", "-c", "echo done; sleep 5 & exit 4"}, {}, 60s, &output), 4);
  EXPECT_EQ(output, "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST(ChildProcess, AMissingProgramDoesNotStart) {
  EXPECT_EQ(RunToEnd({"/nonexistent/program"}, {}, 10s), -1);
  EXPECT_EQ(SpawnProcess({}, {}, -1, -1), -1);
}

TEST(ChildProcess, MergedEnvironmentReplacesNamesakes) {
  ::setenv("KORVEL_CHILD_MERGE", "old", 1);
  const auto env = MergedEnvironment({"KORVEL_CHILD_MERGE=new"});
  int found = 0;
  for (const auto& entry : env) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (entry.rfind("KORVEL_CHILD_MERGE=", 0) == 0) {
      ++found;
      EXPECT_EQ(entry, "KORVEL_CHILD_MERGE=new");
    }
  }
  EXPECT_EQ(found, 1);
  ::unsetenv("KORVEL_CHILD_MERGE");
}

}  // namespace
}  // namespace korvel::platform::sys
