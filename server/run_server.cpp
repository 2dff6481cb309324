// SPDX-License-Identifier: Apache-2.0
#include "server/run_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/shared_access.h"
#include "platform/database/connection.h"
#include "platform/system/named_object.h"
#include "platform/system/pam_logon.h"
#include "platform/system/service_manager.h"
#include "platform/system/shared_files.h"
#include "server/client_tables.h"
#include "server/client_thread.h"
#include "server/config/server_ini_file.h"
#include "server/config/server_log_file.h"
#include "server/data/db_connect.h"
#include "server/data/spare_item_files.h"
#include "server/server_helpers.h"
#include "server/server_limits.h"
#include "server/server_listener.h"
#include "server/service_host.h"
#include "server/session/server_globals.h"
#include "server/session/session_environment.h"

namespace korvel::server {

namespace {

// Runs the server from start to stop. RunServer takes the single-instance object, reads the ini
// file, loads the global data and listen settings from the database, starts the listeners and then
// waits; StopServer, called from another thread, ends listeners and clients and wakes it. Both
// work on one process-wide state whose mutex is held while listeners are started and torn down, so
// a stop never meets a half-made start. The database settings must be stored before any step that
// opens a connection.
constexpr std::chrono::milliseconds kStopBound{6000};
constexpr std::uint32_t kDefaultPort = 8088;
constexpr std::uint32_t kDefaultSslPort = 8089;
constexpr std::uint32_t kDefaultBacklog = 5;
constexpr std::uint32_t kMaxBacklog = 200;
constexpr std::int32_t kDefaultTimeOut = 1000;
constexpr std::chrono::milliseconds kShortestReadStep{100};

// Lives until process exit, because client threads get pointers into it (the environment and,
// through that, the login throttle).
struct ServerProcess {
  std::mutex mutex;
  std::condition_variable stoppedSignal;
  // Set once StopServer has finished its work; the separate stop flag only says that a stop was
  // asked for.
  bool stopped = false;
  // Starts as true, so a start that fails before any client exists lets main return in the normal
  // way.
  bool allThreadsEnded = true;
  std::optional<platform::sys::NamedObject> instance;
  std::optional<platform::sys::ServicePidFile> pidFile;
  platform::db::ConnectionSettings database;
  SessionEnvironment environment;
  std::unique_ptr<LoginThrottle> loginThrottle;
  std::unique_ptr<CServerListener> plain;
  std::unique_ptr<CServerListener> secure;
};

// Built on first use, and the language makes that first use thread-safe, so RunServer and
// StopServer can arrive in either order.
ServerProcess& Process() {
  static ServerProcess process;
  return process;
}

// Handed to the client threads as a plain function pointer, so it takes the database settings from
// the process state instead of capturing them.
std::unique_ptr<ISessionDataOps> MakeDataOps() {
  return std::make_unique<CDBConnect>(Process().database, CDBConnect::Open::kOnFirstUse);
}

// Closes the instance object and the pid file (the caller holds the process mutex).
void ReleaseInstance(ServerProcess& process) {
  // The pid file goes first, while the instance object still keeps another server from starting
  // and writing its own.
  process.pidFile.reset();
  process.instance.reset();
}

// A start-up step failed: the event log and, for a server run by hand, the terminal.
int FailStart(const char* eventText) {
  // The text is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands. The same holds for the other warnings here.
  WriteEventLog("%s", eventText);
  std::fprintf(stderr, "KorvelServer: %s\n", eventText);
  ServerProcess& process = Process();
  // The mutex is not recursive: FailStart must be called without holding it.
  std::lock_guard lock(process.mutex);
  ReleaseInstance(process);
  return kRunServerFailed;
}

void WarnAboutSharedFiles(const DatabaseSection& section) {
  for (const std::string& problem : common::SharedAccessProblems(platform::sys::SharingSide::kServer,
                                                                 section.databaseType, section.info.BaseName)) {
    WriteEventLog("%s", problem.c_str());
    ServerLogFile::Instance().Write(problem);
    std::fprintf(stderr, "KorvelServer: %s\n", problem.c_str());
  }
}

// Users whose password the operating system checks cannot log in when PAM cannot check it
// here: said once at start-up, where the administrator looks.
void WarnWhenOsLogonsCannotBeChecked() {
  const std::string problem = platform::sys::DescribeOsLogonProblem(platform::sys::GatherOsLogonFacts());
  if (problem.empty()) return;
  std::int64_t accounts = 0;
  {
    CDBConnect db(Process().database);
    // A count that fails is passed over silently: this is only a warning and must not stop the
    // start. With no such accounts the problem concerns nobody.
    if (db.CountOsAccounts(accounts) != kStatusSuccess || accounts == 0) return;
  }
  const std::string text = "Warning: " + std::to_string(accounts) + " user(s) cannot log in. " + problem;
  WriteEventLog("%s", text.c_str());
  ServerLogFile::Instance().Write(text);
  std::fprintf(stderr, "KorvelServer: %s\n", text.c_str());
}

}  // namespace

std::chrono::milliseconds ReadStepOf(std::int32_t timeOut, std::chrono::milliseconds idleTimeout) {
  // The socket time-out of the Settings row in milliseconds; none or a negative one is the
  // initial 1000, and no step is shorter than 100 ms or longer than the idle limit.
  const std::chrono::milliseconds step(timeOut > 0 ? timeOut : kDefaultTimeOut);
  // The lower bound is itself capped by the idle limit, since std::clamp needs low <= high. With
  // an idle limit of 60000 ms, a setting of 50 gives 100 and one of 0 gives 1000; with an idle
  // limit of 40 ms the step is 40.
  return std::clamp(step, std::min(kShortestReadStep, idleTimeout), idleTimeout);
}

void NormaliseListenSettings(ListenSettings& listen, std::uint32_t backlog) {
  // Every form inet_addr takes is an address ("127.1" is 127.0.0.1): it is kept, written out
  // in full, so that a short form never widens the listener to every interface.
  const in_addr_t address = listen.IP.empty() ? INADDR_NONE : ::inet_addr(listen.IP.c_str());
  if (address == INADDR_NONE) {
    listen.IP.clear();
  } else {
    char text[INET_ADDRSTRLEN] = {};
    in_addr parsed{};
    parsed.s_addr = address;
    listen.IP = ::inet_ntop(AF_INET, &parsed, text, sizeof text) != nullptr ? text : "";
  }
  // Only values above the port range are replaced: 70000 becomes 8088, while 0 is kept.
  if (listen.Port > 65535) listen.Port = kDefaultPort;
  if (listen.SSLPort > 65535) listen.SSLPort = kDefaultSslPort;
  listen.StartValue = 100;
  // The default is used rather than the nearest limit: 200 stays 200, but 201 and 0 both become 5.
  listen.ListenBacklog = backlog == 0 || backlog > kMaxBacklog ? kDefaultBacklog : backlog;
}

bool LoadServerGlobalData() {
  CDBConnect db(Process().database);
  if (db.GetServerGlobalData() != kStatusSuccess) {
    db.LogLastError();
    return false;
  }
  // What a kill left in the item folders goes before the first session can see it.
  if (db.RemoveLeftoverItemFiles() != kStatusSuccess) db.LogLastError();
  return true;
}

bool ReadListenSettings(ListenSettings& listen) {
  listen = ListenSettings{};
  {
    CDBConnect db(Process().database);
    if (db.GetServerListen(listen) != kStatusSuccess) {
      db.LogLastError();
      ServerLogFile::Instance().Write("Data Error:Unable to get DB connection data");
      return false;
    }
  }
  const int backlog = GetServerIniFile().GetListenBacklog();
  // A negative number from the ini file wraps to a huge unsigned one (-1 becomes 4294967295) and
  // so falls back to the default backlog.
  NormaliseListenSettings(listen, static_cast<std::uint32_t>(backlog));
  return true;
}

int RunServer() {
  ServerProcess& process = Process();
  {
    bool exists = false;
    std::string error;
    auto instance = platform::sys::NamedObject::Create(platform::sys::kServerNameObject, &exists, &error);
    if (!instance) {
      std::fprintf(stderr, "KorvelServer: %s\n",
                   exists ? "another server is running (it holds Global\\KORVEL_SERVER_NAME)"
                          : ("the instance object cannot be made: " + error).c_str());
      return kRunServerFailed;
    }
    std::lock_guard lock(process.mutex);
    process.instance = std::move(instance);
    // Written only after the instance object is held, so a second server that is turned away does
    // not touch the running one's pid file. Failing to write it does not stop the start.
    process.pidFile = platform::sys::ServicePidFile::Create(platform::sys::ServiceRunFolder(), &error);
    if (!process.pidFile) WriteEventLog("The service's pid file cannot be written: %s", error.c_str());
  }

  {
    DatabaseSection section;
    const bool iniRead = GetServerIniFile().ReadDatabaseSection(section) == 1;
    // What this account cannot use of the files it shares with the console is said first, with
    // the command that fixes it, before a start-up step fails for it.
    WarnAboutSharedFiles(iniRead ? section : DatabaseSection{});
    if (!iniRead) {
      std::fprintf(stderr, "KorvelServer: %s: %s\n", GetServerIniFile().Path().c_str(),
                   GetServerIniFile().LastErrorText().c_str());
      return FailStart("Ini file read error.");
    }
    process.database = section.ToConnectionSettings();
  }
  if (!LoadServerGlobalData()) return FailStart("Unable to get DB connection data.");
  ListenSettings listen;
  if (!ReadListenSettings(listen)) return FailStart("Unable to get DB connection data.");
  const ServerLimits limits = ReadServerLimits();
  platform::sys::SetPamServiceName(limits.pamService);
  WarnWhenOsLogonsCannotBeChecked();

  {
    std::lock_guard lock(process.mutex);
    // StopServer raises the flag before it waits for this mutex. A stop that came earlier is
    // therefore seen here, and one that comes later waits until the listeners exist and then
    // closes them.
    if (ServerStopFlag().load()) {
      ReleaseInstance(process);
      return kRunServerStopped;
    }
    // Everything a session uses is filled in before the first listener starts, because a client
    // may be accepted at once.
    process.environment.schemaVersion = ServerGlobals().schemaVersion;
    process.environment.users = &ServerUserTable();
    process.environment.connectionGone = &ConnectionGone;
    LoginThrottle::Rules loginRules;
    loginRules.longestWait = limits.longestLoginWait;
    process.loginThrottle = std::make_unique<LoginThrottle>(loginRules);
    process.environment.loginThrottle = process.loginThrottle.get();
    process.environment.writeLog = [](const std::string& text) { ServerLogFile::Instance().Write(text); };
    process.environment.limits = limits.session;
    ItemMemory().SetLimit(limits.maxItemMemoryBytes);
    ItemMemory().SetWait(limits.session.transferTimeout);
    process.environment.limits.readStep = ReadStepOf(listen.TimeOut, limits.session.idleTimeout);
    ClientThreadSettings clientSettings;
    clientSettings.environment = &process.environment;
    clientSettings.makeDataOps = &MakeDataOps;
    clientSettings.admission = {limits.maxClients, limits.maxNotLoggedIn, limits.maxNotLoggedInPerAddress};
    clientSettings.loginGrace = limits.loginGrace;
    clientSettings.tlsHandshakeTimeout = limits.tlsHandshakeTimeout;
    SetClientThreadSettings(clientSettings);

    // 0 opens the plain listener only, 1 the TLS one only, and any other value both.
    if (listen.UseSSL != 1) process.plain = std::make_unique<CServerListener>(false);
    if (listen.UseSSL != 0) process.secure = std::make_unique<CServerListener>(true);
    bool failed = false;
    for (CServerListener* listener : {process.plain.get(), process.secure.get()}) {
      if (listener == nullptr) continue;
      // The loop goes on after a failure, so the log tells of each listener that cannot open; one
      // failure is enough to give up the start.
      if (listener->Start(listen, limits) != 0) {
        WriteEventLog("The server connection error,to check the log to find the error.");
        failed = true;
      }
    }
    if (failed) {
      // A listener that did open may have taken clients meanwhile: they end with it.
      ServerStopFlag().store(true);
      for (CServerListener* listener : {process.plain.get(), process.secure.get()}) {
        if (listener != nullptr) listener->StopListening();
      }
      process.allThreadsEnded = StopAllClients(std::chrono::steady_clock::now() + kStopBound);
      process.plain.reset();
      process.secure.reset();
      ClearClientTables();
      ReleaseInstance(process);
      return kRunServerListenFailed;
    }
  }

  ReportServiceRunning();
  if (::isatty(STDERR_FILENO) == 1) {
    std::string ports;
    for (CServerListener* listener : {process.plain.get(), process.secure.get()}) {
      if (listener == nullptr) continue;
      ports += (ports.empty() ? "" : ", ") + std::string(listener->tls() ? "TLS " : "plain ") +
               std::to_string(listener->port());
    }
    std::fprintf(stderr, "KorvelServer: accepting connections on %s; Ctrl-C stops it.\n", ports.c_str());
  }
  std::unique_lock lock(process.mutex);
  // The flag is tested before the first wait, so a stop that finished before this point is not
  // missed. The wait gives up the mutex, which is what lets StopServer in; its one-second limit
  // sets how often the login grace is checked.
  while (!process.stopped) {
    process.stoppedSignal.wait_for(lock, std::chrono::milliseconds(1000));
    if (process.stopped) break;
    CloseClientsPastLoginGrace();
    // What idle connections gave back goes back to the system, not only to the allocator.
    ::malloc_trim(0);
  }
  return kRunServerStopped;
}

void StopServer() {
  // Taken before the mutex, so time spent waiting for a start in progress counts against the 6
  // seconds.
  const auto deadline = std::chrono::steady_clock::now() + kStopBound;
  ServerStopFlag().store(true);
  platform::sys::NotifyServiceStopping();
  ServerProcess& process = Process();
  std::lock_guard lock(process.mutex);
  // A second call waits for the first at the mutex and then finds the work done.
  if (process.stopped) return;
  for (CServerListener* listener : {process.plain.get(), process.secure.get()}) {
    // Listeners close before the clients are ended, so that no new client arrives while the others
    // are being stopped.
    if (listener != nullptr) listener->StopListening();
  }
  if (process.loginThrottle) process.loginThrottle->Stop();  // logins waiting out failures end now
  process.allThreadsEnded = StopAllClients(deadline);
  // The empty files made ahead for uploads are not left behind.
  if (process.allThreadsEnded) SpareItemFiles::Instance().RemoveAll();
  if (!process.allThreadsEnded) {
    ServerLogFile::Instance().Write(
        std::to_string(RunningClientThreads()) +
        " client threads did not end within 6 s; the process ends without waiting for them");
  }
  process.plain.reset();
  process.secure.reset();
  ClearClientTables();
  ReleaseInstance(process);
  // RunServer returns on this alone, so main does not go on to process exit while the teardown is
  // under way.
  process.stopped = true;
  process.stoppedSignal.notify_all();
}

bool AllClientThreadsEnded() {
  ServerProcess& process = Process();
  // Waits for a StopServer in progress, so the answer is the final one.
  std::lock_guard lock(process.mutex);
  return process.allThreadsEnded;
}

}  // namespace korvel::server
