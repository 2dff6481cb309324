#include "platform/system/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace korvel::platform::sys {
namespace {

using std::chrono::milliseconds;

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || NameOf(x) == NameOf(entry);
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int inFd,
                   int outFd) {
  if (argv.empty()) return -1;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  }
  // The child starts with no blocked signals, whatever the caller's threads block.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  auto argp = CStrings(args);
  auto envp = CStrings(env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

std::optional<int> WaitForExit(pid_t pid, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, milliseconds timeout,
             std::string* output, const std::string& input) {
  int outPipe[2];
  int inPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (::pipe2(inPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return -1;
  }
  const pid_t pid = SpawnProcess(argv, extraEnv, inPipe[0], outPipe[1]);
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  if (pid > 0 && !input.empty()) {
    const ssize_t ignored = ::write(inPipe[1], input.data(), input.size());
    (void)ignored;
  }
  ::close(inPipe[1]);
  std::string collected;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0) collected.append(buffer, static_cast<std::size_t>(n));
  });
  std::optional<int> status;
  if (pid > 0) {
    status = WaitForExit(pid, timeout);
    if (!status) {
      ::kill(pid, SIGKILL);
      WaitForExit(pid, milliseconds(5000));
    }
  }
  reader.join();
  ::close(outPipe[0]);
  if (output != nullptr) *output = collected;
  return status.value_or(-1);
}

}  // namespace korvel::platform::sys
