// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/bench_server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/settings/profile_file.h"
#include "common/settings/server_ini_file.h"
#include "platform/base/guid.h"
#include "platform/net/listener.h"
#include "platform/system/child_process.h"

namespace korvel::bench {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and the
// changed string is then the folder's name.
std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

const char* ItemModeName(ItemMode mode) { return mode == ItemMode::kFiles ? "files" : "database"; }

// Asking for port 0 lets the kernel choose. The listener is gone once the function returns, so the
// number is not reserved and another program could take it before the server binds it.
std::uint16_t FreeLoopbackPort() {
  platform::net::SocketError error;
  auto listener = platform::net::Listener::Listen("127.0.0.1", 0, 1, error);
  if (!listener) throw std::runtime_error("no free port: " + error.text);
  return listener->port();
}

// Order matters: the environment variable is set before ServerIniFile is constructed without a
// path, korvel-setup runs before its configuration is read, and the database exists before the
// ports are stored in it.
BenchServer::BenchServer(const ServerSetup& setup) : setup_(setup), folder_(MakeTempFolder()) {
  ::setenv("KORVEL_COMMON_APPDATA", folder_.c_str(), 1);
  std::string output;
  // The password goes in on standard input, with the newline that ends it. Any exit code but 0
  // counts as failure, and the collected output becomes the error text.
  if (platform::sys::RunToEnd({setup_.setupProgram, "--data-folder", folder_, "--admin-password-stdin"},
                              Environment(), milliseconds(60000), &output, "benchadmin\n") != 0) {
    throw std::runtime_error("korvel-setup failed: " + output);
  }
  const std::string korvel = folder_ + "/Korvel";
  certificateFile_ = korvel + "/tls/KorvelServer.crt";
  keyFile_ = korvel + "/tls/KorvelServer.key";
  logFile_ = korvel + "/Log/KorvelServer.log";
  itemPath_ = korvel + "/Data/BenchItems/";
  std::filesystem::create_directories(itemPath_);
  const bool itemsInDatabase = setup_.itemMode == ItemMode::kDatabase;

  common::ServerIniFile ini;
  int result = 0;
  if (setup_.postgres) {
    engineName_ = "postgresql";
    std::string guid = platform::base::NewGuidString();
    // Eight characters of a fresh GUID keep runs on one PostgreSQL server apart. The name stays
    // empty for SQLite, which is how the destructor knows there is nothing to drop.
    databaseName_ = "korvel_bench_" + guid.substr(0, 8);
    database_.databaseType = platform::db::kDatabaseTypePostgres;
    database_.database = databaseName_;
    database_.loginMode = 1;
    database_.server = setup_.postgres->host + ":" + setup_.postgres->port;
    database_.user = setup_.postgres->user;
  } else {
    engineName_ = "sqlite";
    database_.databaseType = platform::db::kDatabaseTypeSqlite;
    database_.database = korvel + "/Data/Bench.db";
    database_.loginMode = 0;
  }
  // Rewriting the database section resets the listen queue; the bench keeps the one of the
  // first configuration unless --backlog names another.
  const int configuredBacklog = ini.GetListenBacklog();
  result = ini.WriteDatabaseSettings(database_.databaseType, 1, itemsInDatabase ? 1 : 0, itemPath_,
                                     database_.database, database_.loginMode, database_.server, database_.user, "");
  if (result != 0) throw std::runtime_error("cannot create the database: " + ini.TakeErrorText());

  plainPort_ = FreeLoopbackPort();
  // The first probe no longer holds its port, so the kernel may hand out the same number again;
  // repeat until the two differ.
  do tlsPort_ = FreeLoopbackPort();
  while (tlsPort_ == plainPort_);
  // The ports live in the Settings table, not in the settings file, so they are written before the
  // first Start.
  auto connection = OpenDatabase();
  if (!connection->exec("UPDATE Settings SET UseSSL=2, Port=?, SSLPort=?",
                        {platform::db::Value(static_cast<long long>(plainPort_)),
                         platform::db::Value(static_cast<long long>(tlsPort_))})) {
    throw std::runtime_error("cannot set the ports: " + connection->lastError().text);
  }
  std::string error;
  const bool saved = common::ProfileFile::Update(ini.Path(), [&](common::ProfileFile& f) {
    f.Set("ServerLimits", "MaxClients", std::to_string(setup_.maxClients));
    // The idle connections of F never log in, and every client comes from one address.
    f.Set("ServerLimits", "MaxClientsNotLoggedIn", std::to_string(setup_.maxClients));
    f.Set("ServerLimits", "MaxClientsNotLoggedInPerAddress", std::to_string(setup_.maxClients));
    f.Set("ServerLimits", "LoginGraceSeconds", "3600");
    // 300 MiB leaves room for the largest default transfers, the 256 MiB big upload and the 200
    // MiB items of H.
    f.Set("ServerLimits", "MaxFrameBytes", std::to_string(300 * 1024 * 1024));
    // A positive setup value wins, else the value read before the rewrite: 0 with 100 configured
    // writes 100, 50 with 100 configured writes 50. If neither is positive the key is left alone.
    const int backlog = setup_.listenBacklog > 0 ? setup_.listenBacklog : configuredBacklog;
    if (backlog > 0) f.Set("ServerSettingServer", "Listen Backlog", std::to_string(backlog));
  }, &error);
  if (!saved) throw std::runtime_error("cannot write the settings file: " + error);
  iniPath_ = ini.Path();
}

// Removes the keys instead of writing values, so the server falls back to its own defaults.
// MaxClients and MaxFrameBytes stay raised. Nothing puts the removed keys back, so cases that need
// the raised caps must run earlier.
void BenchServer::UseShippedStrangerCaps() {
  std::string error;
  const bool saved = common::ProfileFile::Update(iniPath_, [](common::ProfileFile& f) {
    for (const char* key : {"MaxClientsNotLoggedIn", "MaxClientsNotLoggedInPerAddress", "LoginGraceSeconds"}) {
      f.RemoveKey("ServerLimits", key);
    }
  }, &error);
  if (!saved) throw std::runtime_error("cannot write the settings file: " + error);
}

BenchServer::~BenchServer() {
  // The server must be down before its folder and database go, since it has files and connections
  // open in them.
  Stop();
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::filesystem::remove_all(folder_, ec);
  if (!databaseName_.empty()) {
    platform::db::ConnectionSettings maintenance = database_;
    // PostgreSQL refuses to drop the database a session is connected to, so this connection must
    // not name it.
    maintenance.database.clear();
    if (auto connection = platform::db::Open(maintenance)) connection->exec("DROP DATABASE IF EXISTS " + databaseName_);
  }
}

std::vector<std::string> BenchServer::Environment() const {
  return {"KORVEL_COMMON_APPDATA=" + folder_, "KORVEL_SERVICE_MANAGER=pid-file",
          "KORVEL_EVENT_LOG_FILE=" + folder_ + "/events.log"};
}

std::unique_ptr<platform::db::Connection> BenchServer::OpenDatabase() const {
  platform::db::Error error;
  auto connection = platform::db::Open(database_, &error);
  if (!connection) throw std::runtime_error("cannot open the database: " + error.text);
  return connection;
}

void BenchServer::Start() {
  const std::string out = folder_ + "/stderr.txt";
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = platform::sys::SpawnProcess({setup_.serverProgram}, Environment(), -1, fd);
  if (fd >= 0) ::close(fd);
  if (pid_ < 0) throw std::runtime_error("cannot start " + setup_.serverProgram);
  // One deadline covers both ports: if the plain port takes 20 s to answer, the TLS port has 10 s
  // left.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (std::uint16_t port : {plainPort_, tlsPort_}) {
    for (;;) {
      platform::net::SocketError error;
      if (platform::net::Connect("127.0.0.1", port, milliseconds(500), nullptr, error)) break;
      if (platform::sys::WaitForExit(pid_, milliseconds(0)).has_value()) {
        // The process has been reaped and its pid may be reused, so Stop must not signal it. After
        // a timeout pid_ stays set, and Stop still ends the process.
        pid_ = -1;
        std::string text;
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
          char buffer[4096];
          std::size_t n;
          while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
          std::fclose(f);
        }
        throw std::runtime_error("KorvelServer ended at start: " + text);
      }
      if (Clock::now() >= deadline) throw std::runtime_error("KorvelServer does not listen");
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
}

void BenchServer::Stop() {
  // Makes repeated calls harmless, and keeps kill from getting -1, which would signal every
  // process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!platform::sys::WaitForExit(pid_, milliseconds(15000))) {
    ::kill(pid_, SIGKILL);
    platform::sys::WaitForExit(pid_, milliseconds(5000));
  }
  pid_ = -1;
}

std::int64_t BenchServer::ResidentBytes() const { return StatusBytes("VmRSS:"); }

std::int64_t BenchServer::PeakResidentBytes() const { return StatusBytes("VmHWM:"); }

void BenchServer::ResetPeakResident() const {
  if (pid_ <= 0) return;
  std::ofstream clear("/proc/" + std::to_string(pid_) + "/clear_refs");
  // On Linux, writing 5 resets VmHWM to the current resident size.
  clear << "5";
}

// Reads the first word of each line as the key and skips the rest until the field matches. The
// kernel gives kB, so "VmRSS: 2048 kB" returns 2097152. The field name must include its colon.
std::int64_t BenchServer::StatusBytes(const std::string& field) const {
  if (pid_ <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      std::int64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    std::string rest;
    std::getline(status, rest);
  }
  return 0;
}

}  // namespace korvel::bench
