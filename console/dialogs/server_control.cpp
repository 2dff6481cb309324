// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_control.h"

#include <thread>

#include "common/paths.h"
#include "common/server_running.h"
#include "platform/system/child_process.h"

namespace korvel::console {

namespace {

// The service manager's own waits are bounded at 10 s; this leaves room for a slow machine.
constexpr std::chrono::milliseconds kProgramTimeout{30000};

// Runs the server program with one switch and judges the request by its exit status. IsRunning is
// a separate test that does not depend on the program path.
class ProgramServerControl final : public ServerControl {
 public:
  explicit ProgramServerControl(std::string program) : program_(std::move(program)) {}

  bool IsRunning() override { return common::IsServerRunning(); }
  bool RequestStart(std::string& error) override { return Run("-r", error); }
  bool RequestStop(std::string& error) override { return Run("-q", error); }

 private:
  bool Run(const char* option, std::string& error) {
    // Tested first so that a missing program gives a readable message; an empty path is reported
    // under the name KorvelServer.
    if (program_.empty() || !common::FileExists(program_)) {
      error = "The server program " + (program_.empty() ? std::string("KorvelServer") : program_) +
              " was not found.";
      return false;
    }
    std::string output;
    const int status = platform::sys::RunToEnd({program_, option}, {}, kProgramTimeout, &output);
    if (status == 0) return true;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // A negative status gives the timeout text whatever was printed; otherwise the program's own
    // output is the message. Status 3 with no output gives "The server program ended with status
    // 3."
    error = status < 0 ? "The server program did not end in time." : output;
    if (error.empty()) error = "The server program ended with status " + std::to_string(status) + ".";
    return false;
  }

  std::string program_;
};

}  // namespace

// A failed request does not end the wait: its text is kept aside and reaches error only if the
// server still runs at the end. With 20 tries 500 ms apart, the sleeps add at most 10 s to the
// time RequestStop takes.
bool ServerControl::StopAndWait(int tries, std::chrono::milliseconds interval, std::string& error) {
  if (!IsRunning()) return true;
  std::string stopError;
  const bool asked = RequestStop(stopError);
  for (int i = 0; i < tries; ++i) {
    if (!IsRunning()) return true;
    std::this_thread::sleep_for(interval);
  }
  // The loop ends with a sleep, so a server that stopped during the last interval is noticed here.
  if (!IsRunning()) return true;
  error = asked ? "The server did not stop." : stopError;
  return false;
}

std::string DefaultServerProgram() {
  if (std::string program = common::ServerProgramFor(common::GetProgramFolder()); !program.empty()) return program;
#ifdef KORVEL_BUILD_SERVER_PROGRAM
  if (common::FileExists(KORVEL_BUILD_SERVER_PROGRAM)) return KORVEL_BUILD_SERVER_PROGRAM;
#endif
  return {};
}

std::unique_ptr<ServerControl> MakeServerControl(std::string serverProgram) {
  if (serverProgram.empty()) serverProgram = DefaultServerProgram();
  return std::make_unique<ProgramServerControl>(std::move(serverProgram));
}

}  // namespace korvel::console
