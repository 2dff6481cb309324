// SPDX-License-Identifier: Apache-2.0
#include "platform/system/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// Starts programs through posix_spawn and waits for them by polling waitpid. RunToEnd joins the
// parts: it makes two pipes, hands the child's ends to SpawnProcess, then loops over feeding
// input, reading output and asking WaitForExit with a zero time-out. The loop ends when the
// program has ended and its output is drained, or at the deadline, when the child is killed. Once
// WaitForExit has given a status the process is reaped, and its id must not be waited for again.
extern char** environ;

namespace korvel::platform::sys {
namespace {

using std::chrono::milliseconds;

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null marks the end of the list for the spawn call.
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
    // Whole names are compared, so an extra "PATH=/opt" drops the inherited "PATH=/bin" but leaves
    // "PATHEXT=x" alone.
    for (const std::string& x : extra) replaced = replaced || NameOf(x) == NameOf(entry);
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int inFd,
                   int outFd, int errFd) {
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
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  // With a negative outFd this gives a negative errFd too, and both streams are then inherited.
  if (errFd == kErrorToOutput) errFd = outFd;
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // The child starts with no blocked signals, whatever the caller's threads block.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The mask set above takes effect only with this flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  auto argp = CStrings(args);
  auto envp = CStrings(env);
  pid_t pid = -1;
  const bool bareName = args[0].find('/') == std::string::npos;
  const int rc = bareName ? ::posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data())
                          : ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The spawn calls return an error number instead of setting errno, so 0 is the one success.
  return rc == 0 ? pid : -1;
}

std::optional<int> WaitForExit(pid_t pid, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A child ended by SIGKILL (9) gives 137.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    // Checked after waitpid, so a zero time-out still makes one attempt; RunToEnd relies on this.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

namespace {

class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps the parent's pipe ends out of the child. A child holding the write end
    // of its own input would never see that input end. The copies made by dup2 do not carry the
    // flag and survive.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  // Resetting the descriptor makes a second close harmless, so RunToEnd can close ends early and
  // the destructor can still run.
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, milliseconds timeout,
             std::string* output, const std::string& input) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  if (output != nullptr) output->clear();
  Pipe out;
  Pipe in;
  if (!out.ok() || !in.ok()) return -1;
  const pid_t pid = SpawnProcess(argv, extraEnv, in.read(), out.write());
  // While this process held a write end, reading the output would never report its end.
  out.CloseWrite();
  in.CloseRead();
  if (pid <= 0) return -1;
  // Each pass tries both pipes whatever poll reported, so neither call may block.
  SetNonBlocking(out.read());
  SetNonBlocking(in.write());
  // A child that ignores SIGPIPE and its input must not end the caller with a SIGPIPE either:
  // writes go through MSG_NOSIGNAL's equivalent for pipes, a blocked signal.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

  std::size_t inputDone = 0;
  // Without input, the child must see end of file at once.
  if (input.empty()) in.CloseWrite();
  std::optional<int> status;
  bool outputOpen = true;
  char buffer[4096];
  while (outputOpen || !status) {
    // Asked only until there is a status: a second wait for a reaped child would give -1 and hide
    // the real one.
    if (!status) status = WaitForExit(pid, milliseconds(0));
    // Once the program has ended, what it left in the pipe is read; a grandchild that keeps the
    // pipe open does not hold the caller.
    const bool ended = status.has_value();
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (!ended && left <= 0) break;
    pollfd watched[2];
    nfds_t count = 0;
    if (outputOpen) watched[count++] = {out.read(), POLLIN, 0};
    if (in.write() >= 0) watched[count++] = {in.write(), POLLOUT, 0};
    // At most 100 ms per pass, so that an exit is noticed even while the pipes stay quiet.
    const int wait = ended ? 0 : static_cast<int>(std::min<long long>(left, 100));
    // No descriptor is left when the child has closed its output and the input is done; sleeping
    // then avoids a busy loop.
    const int ready = count == 0 ? (std::this_thread::sleep_for(milliseconds(wait)), 0) : ::poll(watched, count, wait);
    if (ready < 0 && errno != EINTR) break;
    bool progressed = false;
    if (outputOpen) {
      const ssize_t n = ::read(out.read(), buffer, sizeof buffer);
      if (n > 0) {
        progressed = true;
        if (output != nullptr && output->size() < kMaxCollectedOutput) {
          // With 1048000 bytes held and 4096 read, 576 are kept. Reading goes on past the limit,
          // since a full pipe would stall the child.
          output->append(buffer, std::min(static_cast<std::size_t>(n), kMaxCollectedOutput - output->size()));
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        outputOpen = false;
      }
    }
    if (in.write() >= 0) {
      const ssize_t n = ::write(in.write(), input.data() + inputDone, input.size() - inputDone);
      if (n > 0) inputDone += static_cast<std::size_t>(n);
      // Closing tells the child that its input is complete. A hard error, such as a reader that
      // has gone, drops the rest of the input without failing the run.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputDone == input.size()) in.CloseWrite();
    }
    if (ended && !progressed) break;
  }
  in.CloseWrite();
  // Drop a SIGPIPE raised by a write above before the mask is restored.
  timespec none{0, 0};
  // The zero time-out takes only a signal already pending, which would otherwise be delivered as
  // soon as the mask is restored.
  while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!status) {
    ::kill(pid, SIGKILL);
    // Reaps the killed child so that it does not stay behind as a zombie.
    WaitForExit(pid, milliseconds(5000));
    return -1;
  }
  return *status;
}

}  // namespace korvel::platform::sys
