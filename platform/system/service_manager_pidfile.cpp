// SPDX-License-Identifier: Apache-2.0
// The pid-file back end of the service manager, for machines without systemd: a registration
// file names the program, -r starts it detached, -q signals the holder of the pid file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system/replace_file.h"
#include "platform/system/service_manager.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::sys {

namespace {

// Runs the service without systemd by means of two files in one run folder. Install writes a
// registration that names the program; Start reads it, forks a detached child and polls, and Stop
// signals the server and polls. Both judge by FindServiceProcess alone, that is, by the lock on
// the pid file. The started program must therefore create its ServicePidFile in the same run
// folder, or Start ends with a timeout.
constexpr const char* kRegistrationName = "KorvelService.service";
// Install writes this key and RegisteredProgram looks for it, so both depend on the same spelling.
const std::string kProgramKey = "ExecStart=";
constexpr auto kPollStep = std::chrono::milliseconds(50);

// Path of the running executable, which Start uses when no program is registered; empty when the
// link cannot be read.
std::string SelfProgram() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

class PidFileServiceManager final : public ServiceManager {
 public:
  explicit PidFileServiceManager(PidFileOptions options) : options_(std::move(options)) {
    if (options_.runFolder.empty()) options_.runFolder = ServiceRunFolder();
  }

  std::string_view BackEndName() const override { return "pid-file"; }

  bool IsInstalled() override {
    std::error_code ec;
    // With the error code the check does not throw on a file system error, which then counts as
    // not installed.
    return std::filesystem::exists(RegistrationPath(), ec);
  }

  bool Install(const std::string& programPath, std::string& error) override {
    if (IsInstalled()) return true;
    // The registration is read back line by line, so "/opt/a\nb" would return as "/opt/a".
    if (programPath.empty() || programPath.front() != '/' || programPath.find('\n') != std::string::npos) {
      error = "the program path must be absolute: " + programPath;
      return false;
    }
    if (!MakeFolders(options_.runFolder)) {
      error = "cannot create " + options_.runFolder + ": " + std::strerror(errno);
      return false;
    }
    std::string text = "# KorvelService, started by \"KorvelServer -r\" and stopped by \"KorvelServer -q\".\n";
    text += kProgramKey + programPath + "\n";
    if (!ReplaceFile(RegistrationPath(), text, 0644, error)) return false;
    return true;
  }

  bool Uninstall(std::string& error) override {
    if (!IsInstalled()) return true;
    // Stop also fails when no server runs, which is ordinary here, so its reason must not reach
    // the caller.
    std::string ignored;
    Stop(ignored);
    if (std::remove(RegistrationPath().c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove " + RegistrationPath() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  bool Start(std::string& error) override {
    if (FindServiceProcess(options_.runFolder)) return true;
    std::string program = RegisteredProgram();
    if (program.empty()) program = SelfProgram();
    if (program.empty()) {
      error = "the server program cannot be found";
      return false;
    }
    // Everything the child needs is prepared before the fork.
    char* const argv[] = {program.data(), nullptr};
    sigset_t none;
    sigemptyset(&none);
    pid_t child = ::fork();
    if (child < 0) {
      error = std::string("cannot start the server: ") + std::strerror(errno);
      return false;
    }
    // The child keeps to plain system calls until execv: another thread may have held the
    // allocator's lock at the fork, and building a string here could then hang.
    if (child == 0) {
      ::setsid();
      // Ignored signals and the signal mask survive execv. A server that inherited a blocked or
      // ignored SIGTERM might not react to Stop.
      for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      int devNull = ::open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // If the caller had closed its standard streams, open may have returned 0, 1 or 2, which
        // must stay open.
        if (devNull > 2) ::close(devNull);
      }
      // The parent reports this status as "exit status 127", the same as for a failed execv.
      if (::chdir("/") != 0) ::_exit(127);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + options_.wait;
    for (;;) {
      if (FindServiceProcess(options_.runFolder)) return true;
      int status = 0;
      // WNOHANG returns 0 while the child runs. Once the child has ended, the call also reaps it,
      // so no zombie remains.
      pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        // A child ended by a signal has no exit status and is reported as -1.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        error =
            "the server ended at start (exit status " + std::to_string(code) + "); its reasons are in the system log";
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        // Whole seconds only: 10000 ms reads "10 s", and 1500 ms would read "1 s".
        error = "the server did not report running within " + std::to_string(options_.wait.count() / 1000) + " s";
        return false;
      }
      std::this_thread::sleep_for(kPollStep);
    }
  }

  bool Stop(std::string& error) override {
    std::optional<pid_t> pid = FindServiceProcess(options_.runFolder);
    if (!pid) {
      error = "The service has not been started.";
      return false;
    }
    if (::kill(*pid, SIGTERM) != 0) {
      error = "cannot signal the server (pid " + std::to_string(*pid) + "): " + std::strerror(errno);
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + options_.wait;
    // The wait ends when nobody holds the pid file, which the server brings about by Release or by
    // ending, as the kernel then drops the lock.
    while (FindServiceProcess(options_.runFolder)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        error = "the server (pid " + std::to_string(*pid) + ") did not stop within " +
                std::to_string(options_.wait.count() / 1000) + " s";
        return false;
      }
      std::this_thread::sleep_for(kPollStep);
    }
    return true;
  }

 private:
  std::string RegistrationPath() const { return options_.runFolder + "/" + kRegistrationName; }

  std::string RegisteredProgram() const {
    std::ifstream in(RegistrationPath());
    std::string line;
    while (std::getline(in, line)) {
      // Searching back from position 0 matches only at the start of the line, which skips the
      // comment line. The rest is taken verbatim, blanks included.
      if (line.rfind(kProgramKey, 0) == 0) return line.substr(kProgramKey.size());
    }
    return {};
  }

  PidFileOptions options_;
};

}  // namespace

std::unique_ptr<ServiceManager> MakePidFileServiceManager(PidFileOptions options) {
  return std::make_unique<PidFileServiceManager>(std::move(options));
}

}  // namespace korvel::platform::sys
