// SPDX-License-Identifier: Apache-2.0
#include "tests/tools/korvel-store/store_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/system/child_process.h"

namespace korvel::testing {
namespace {

// Runs korvel-store as a child process with its settings and data directed into a temporary home.
// Run waits for the end and collects the output through files, while Start returns at once and
// leaves the process to its caller. Both put the same store options in front of the given
// arguments.
std::vector<std::string> Argv(const std::string& store, const std::vector<std::string>& args) {
  std::vector<std::string> argv{KORVEL_STORE_PROGRAM, "--store", store, "--exact-address"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

// The store lies below "share", the folder that Environment passes as XDG_DATA_HOME. Only its path
// is set here; the file is not created.
StoreCli::StoreCli() : store_(home_.file("share/KorvelHost/PersonalStore.db")) {
  for (const char* sub : {"config", "share", "state", "run"}) ::mkdir(home_.file(sub).c_str(), 0700);
}

std::vector<std::string> StoreCli::Environment() const {
  return {"HOME=" + home_.path(), "XDG_CONFIG_HOME=" + home_.file("config"), "XDG_DATA_HOME=" + home_.file("share"),
          "XDG_STATE_HOME=" + home_.file("state"), "XDG_RUNTIME_DIR=" + home_.file("run")};
}

CliResult StoreCli::Run(const std::vector<std::string>& args, const std::string& input,
                        std::chrono::milliseconds timeout) const {
  // Files cannot fill up as a pipe can, so the child is not blocked while the parent just waits.
  // The names are fixed: each Run overwrites the last output, and two Runs of one client must not
  // overlap.
  const std::string outPath = home_.file("stdout"), errPath = home_.file("stderr"), inPath = home_.file("stdin");
  WriteWholeFile(inPath, input);
  const int in = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = platform::sys::SpawnProcess(Argv(store_, args), Environment(), in, out, err);
  ::close(in);
  ::close(out);
  ::close(err);
  CliResult result;
  if (pid < 0) return result;
  const std::optional<int> status = platform::sys::WaitForExit(pid, timeout);
  // After a time-out status stays empty and becomes -1, even though the killed child is waited
  // for. Output written until then is still returned.
  if (!status) {
    ::kill(pid, SIGKILL);
    platform::sys::WaitForExit(pid, std::chrono::seconds(10));
  }
  result.status = status.value_or(-1);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

pid_t StoreCli::Start(const std::vector<std::string>& args) const {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = platform::sys::SpawnProcess(Argv(store_, args), Environment(), null, null, null);
  ::close(null);
  // The caller must wait for this process, as nothing here keeps its ID.
  return pid;
}

std::string StoreCli::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::string path = home_.file(name);
  WriteWholeFile(path, bytes);
  return path;
}

}  // namespace korvel::testing
