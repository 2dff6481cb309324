// SPDX-License-Identifier: Apache-2.0
#include "server/service_host.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "common/protocol/protocol_words.h"
#include "platform/system/file_modes.h"
#include "platform/system/service_manager.h"
#include "server/config/server_log_file.h"
#include "server/run_server.h"
#include "server/server_helpers.h"

namespace korvel::server {

namespace {

// Turns the program's arguments into either one service manager step or a foreground run, and
// tracks the service's state from start to stop. ServerMain checks the arguments and stores the
// switch, HandleServiceSwitch acts on it, and without a switch ServiceMain blocks in RunServer.
// Meanwhile a signal thread passes stop requests to ServiceCtrlHandler, whose call of StopServer
// lets RunServer return. The state and exit code are shared between these threads under one mutex.
std::string g_switchText;

// Guards g_state and g_exitCode, which the signal thread and the service's main thread both use.
std::mutex g_statusMutex;
ServiceState g_state = ServiceState::kStopped;
int g_exitCode = 0;

// The lock covers only the assignment, so a slow notification does not hold up a thread that asks
// for the state.
void ReportState(ServiceState state) {
  {
    std::lock_guard lock(g_statusMutex);
    g_state = state;
  }
  switch (state) {
    case ServiceState::kRunning:
      platform::sys::NotifyServiceStatus("Running");
      break;
    case ServiceState::kPaused:
      platform::sys::NotifyServiceStatus("Paused");
      break;
    // Both states send the same notification, so an ordinary stop sends it twice: from the control
    // handler and again at the end of ServiceMain.
    case ServiceState::kStopPending:
    case ServiceState::kStopped:
      platform::sys::NotifyServiceStopping();
      break;
    case ServiceState::kStartPending:
      platform::sys::NotifyServiceStatus("Starting");
      break;
  }
}

// The program's own path, at most 256 characters as the service manager records it.
std::string ProgramPath() {
  std::error_code ec;
  // With the error code overload an unreadable link yields an empty path instead of an exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// Failure of a service manager step: the reason to the event log and to the caller's terminal.
int StepFailed(const std::string& reason) {
  // The reason is passed as an argument, not as the format, so a percent sign in it is printed as
  // it stands.
  WriteEventLog("%s", reason.c_str());
  std::fprintf(stderr, "KorvelServer: %s\n", reason.c_str());
  return 0;
}

int StepDone(platform::sys::ServiceManager& manager, const char* state) {
  std::printf("KorvelService %s (%.*s).\n", state, static_cast<int>(manager.BackEndName().size()),
              manager.BackEndName().data());
  return 1;
}

// SIGTERM, SIGINT and SIGHUP are taken by one thread: the first two become the stop control,
// SIGHUP closes the log file so that the next line opens it anew.
class StopSignalThread {
 public:
  StopSignalThread() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGHUP);
    // Blocked before any other thread exists, so every later thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    // Started after the set is filled, because Run reads set_ without a lock.
    thread_ = std::thread([this] { Run(); });
  }
  // Waits for the current sigtimedwait step, at most 200 ms, or for a StopServer call still
  // running in Run, so ServiceMain does not return in the middle of a stop.
  ~StopSignalThread() {
    done_.store(true);
    thread_.join();
  }
  StopSignalThread(const StopSignalThread&) = delete;
  StopSignalThread& operator=(const StopSignalThread&) = delete;

 private:
  void Run() {
    const timespec step{0, 200 * 1000 * 1000};
    while (!done_.load()) {
      // A step that times out returns -1 and matches neither branch; it only leads back to the
      // check of done_.
      const int sig = sigtimedwait(&set_, nullptr, &step);
      if (sig == SIGHUP) {
        ServerLogFile::Instance().Reopen();
      } else if (sig > 0) {
        // This is an ordinary thread, not a signal handler, so StopServer may lock and wait here.
        // Signals that arrive meanwhile stay pending until it returns.
        ServiceCtrlHandler(kControlStop);
      }
    }
  }
  sigset_t set_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// The length must be exactly two, so "-install" is kNone. Empty text is kNone too, which
// HandleServiceSwitch takes as "run the service"; ServerMain therefore has to reject unknown words
// beforehand.
ServiceSwitch ParseServiceSwitch(std::string_view text) {
  if (text.size() != 2 || (text[0] != '-' && text[0] != '/')) return ServiceSwitch::kNone;
  switch (text[1]) {
    case 'i':
    case 'I':
      return ServiceSwitch::kInstall;
    case 'u':
    case 'U':
      return ServiceSwitch::kUninstall;
    case 'q':
    case 'Q':
      return ServiceSwitch::kQuit;
    case 'r':
    case 'R':
      return ServiceSwitch::kRun;
    default:
      return ServiceSwitch::kNone;
  }
}

std::string ServerUsageText() {
  return "usage: KorvelServer [-i | -u | -q | -r | --help | --version]\n"
         "  (none)     run the service in the foreground until SIGTERM or SIGINT\n"
         "  -i         install the service            -u  remove it\n"
         "  -r         start the installed service    -q  stop it\n"
         "  --help     show this text                 --version  show the version\n"
         "SIGHUP makes the running server reopen its log file.\n";
}

int ServerMain(int argc, char** argv) {
  const std::string first = argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string();
  // Counts only as the sole argument: "--help x" falls through to the unknown-argument exit with
  // 2.
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(ServerUsageText().c_str(), stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    const std::string_view protocol = common::protocol::kServerVersionText;
    std::printf("KorvelServer %s (protocol %.*s)\n", KORVEL_VERSION_TEXT, static_cast<int>(protocol.size()),
                protocol.data());
    return 0;
  }
  const bool firstIsSwitch = argc < 2 || ParseServiceSwitch(first) != ServiceSwitch::kNone;
  if (!firstIsSwitch || argc > 2) {
    // Names the first argument that does not fit: for "-i extra" that is "extra", for "foo extra"
    // it is "foo".
    const char* unknown = firstIsSwitch ? argv[2] : argv[1];
    std::fprintf(stderr, "KorvelServer: unknown argument \"%s\"\n%s", unknown, ServerUsageText().c_str());
    return 2;
  }
  // By now the text is either empty or a two-character switch.
  g_switchText = first.substr(0, 255);
  return HandleServiceSwitch();
}

// The steps return 1 for done, which becomes exit status 0 here; their 0 becomes 1.
int HandleServiceSwitch() {
  switch (ParseServiceSwitch(g_switchText)) {
    case ServiceSwitch::kInstall:
      WriteEventLog("The service install.");
      return InstallServerService(ProgramPath()) == 1 ? 0 : 1;
    case ServiceSwitch::kUninstall:
      WriteEventLog("The service unInstall.");
      return UninstallServerService() == 1 ? 0 : 1;
    case ServiceSwitch::kQuit:
      WriteEventLog("The service quit.");
      return StopServerService() == 1 ? 0 : 1;
    case ServiceSwitch::kRun:
      WriteEventLog("The service run.");
      return StartServerService() == 1 ? 0 : 1;
    case ServiceSwitch::kNone:
      break;
  }
  return ServiceMain();
}

int InstallServerService(const std::string& programPath) {
  std::string error;
  auto manager = platform::sys::MakeServiceManager();
  if (!manager->Install(programPath, error)) return StepFailed(error);
  return StepDone(*manager, "is installed");
}

int UninstallServerService() {
  std::string error;
  auto manager = platform::sys::MakeServiceManager();
  if (!manager->Uninstall(error)) return StepFailed(error);
  return StepDone(*manager, "is not installed");
}

// Goes through the service manager because the service runs in another process, which a StopServer
// call here would not reach.
int StopServerService() {
  std::string error;
  auto manager = platform::sys::MakeServiceManager();
  if (!manager->Stop(error)) return StepFailed(error);
  return StepDone(*manager, "has stopped");
}

// Asks the service manager to start the installed service, unlike a call without a switch, which
// runs the service in this very process.
int StartServerService() {
  std::string error;
  auto manager = platform::sys::MakeServiceManager();
  if (!manager->Start(error)) return StepFailed(error);
  return StepDone(*manager, "is running");
}

int ServiceMain() {
  ::signal(SIGPIPE, SIG_IGN);
  // Files the server makes are never readable by others; the modes of each kind are set where
  // it is made.
  ::umask(platform::sys::kServiceUmask);
  // Has to exist before RunServer starts any thread, so that those inherit the blocked signals,
  // and lives until this function returns, so that signals are still taken during the stop.
  StopSignalThread stopSignals;
  ReportState(ServiceState::kStartPending);

  // Blocks until the server has stopped or failed to start; the running state is reported from
  // within, through ReportServiceRunning.
  int result = RunServer();
  int status = 0;
  if (result == kRunServerFailed) {
    WriteEventLog("Service stopped failed.");
    status = 1;
  } else {
    WriteEventLog("Service stopped successed");
    // A listener that could not open ends the process with a failure status.
    status = result == kRunServerListenFailed ? 1 : 0;
  }
  {
    std::lock_guard lock(g_statusMutex);
    // The stored exit code counts only after a clean run, so it cannot hide a failed start.
    if (status == 0) status = g_exitCode;
  }
  ReportState(ServiceState::kStopped);
  return status;
}

void ServiceCtrlHandler(int control) {
  switch (control) {
    case kControlStop:
    case kControlShutdown: {
      {
        std::lock_guard lock(g_statusMutex);
        // A second SIGTERM, or one that comes after the service has ended, returns here without
        // another StopServer.
        if (g_state == ServiceState::kStopPending || g_state == ServiceState::kStopped) return;
        g_exitCode = 0;
      }
      // Reported before StopServer, which may wait up to 6 s for the client threads.
      ReportState(ServiceState::kStopPending);
      StopServer();
      return;
    }
    // Pause and continue change only the recorded state and its notification; the listeners are
    // not touched.
    case kControlPause:
      ReportState(ServiceState::kPaused);
      return;
    case kControlContinue:
      ReportState(ServiceState::kRunning);
      return;
    default:
      return;
  }
}

ServiceState CurrentServiceState() {
  std::lock_guard lock(g_statusMutex);
  return g_state;
}

void ReportServiceRunning() {
  // The state is set before readiness is announced, so whoever reacts to the announcement already
  // finds kRunning.
  ReportState(ServiceState::kRunning);
  platform::sys::NotifyServiceReady();
}

}  // namespace korvel::server
