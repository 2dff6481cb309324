// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server the benchmark measures: a private data folder configured by korvel-setup, the
// database engine and item-store mode of one run, free loopback ports, and the real
// KorvelServer program started in it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/database/connection.h"

namespace korvel::bench {

struct PostgresServer {
  std::string host;  // socket folder
  std::string port;
  std::string user;
};

enum class ItemMode { kFiles, kDatabase };
const char* ItemModeName(ItemMode mode);

struct ServerSetup {
  std::string serverProgram;
  std::string setupProgram;
  std::optional<PostgresServer> postgres;  // set: PostgreSQL, else a SQLite file
  ItemMode itemMode = ItemMode::kFiles;
  int listenBacklog = 0;                   // 0: as korvel-setup writes it
  int maxClients = 1200;
};

class BenchServer {
 public:
  // Makes the data folder, the configuration and the empty database. Throws on failure.
  explicit BenchServer(const ServerSetup& setup);
  // Stops the server and removes the data folder (and the PostgreSQL database).
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  // A new connection to the configured database (for the fixture).
  std::unique_ptr<platform::db::Connection> OpenDatabase() const;
  const std::string& itemPath() const { return itemPath_; }
  const std::string& engineName() const { return engineName_; }

  // Starts KorvelServer and waits until both ports accept (bounded). Throws on failure.
  void Start();
  // SIGTERM, then SIGKILL after a bound.
  void Stop();
  // From the next Start on: the shipped caps and grace time for clients that have not logged in
  // (the constructor raises them for the idle connections of F).
  void UseShippedStrangerCaps();
  // Resident set size of the server process in bytes (0 when unknown).
  std::int64_t ResidentBytes() const;
  // The largest resident size since the start or the last ResetPeakResident (VmHWM).
  std::int64_t PeakResidentBytes() const;
  void ResetPeakResident() const;

  std::uint16_t plainPort() const { return plainPort_; }
  std::uint16_t tlsPort() const { return tlsPort_; }
  const std::string& certificateFile() const { return certificateFile_; }
  const std::string& keyFile() const { return keyFile_; }
  const std::string& logFile() const { return logFile_; }

 private:
  std::int64_t StatusBytes(const std::string& field) const;
  std::vector<std::string> Environment() const;

  ServerSetup setup_;
  std::string folder_;
  std::string engineName_;
  std::string databaseName_;
  std::string itemPath_;
  std::string certificateFile_;
  std::string keyFile_;
  std::string logFile_;
  std::string iniPath_;
  platform::db::ConnectionSettings database_;
  std::uint16_t plainPort_ = 0;
  std::uint16_t tlsPort_ = 0;
  pid_t pid_ = -1;
};


// A port that was free a moment ago on 127.0.0.1.
std::uint16_t FreeLoopbackPort();

}  // namespace korvel::bench
