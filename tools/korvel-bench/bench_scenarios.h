// SPDX-License-Identifier: Apache-2.0
#pragma once
// Scenarios A to H, R and P of the benchmark against one running server, and the raw loopback
// throughput they are compared with.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/korvel-bench/bench_client.h"
#include "tools/korvel-bench/bench_fixture.h"
#include "tools/korvel-bench/bench_report.h"
#include "tools/korvel-bench/bench_server.h"

namespace korvel::bench {

struct ScenarioOptions {
  std::vector<int> stormSizes{1, 8, 32, 128, 256};
  int stormSessions = 512;  // sessions per storm size (in rounds of N)
  int downloadFolders = 16;
  int downloadClients = 4;
  int uploadClients = 4;
  int uploadItemsPerClient = 250;
  std::vector<std::size_t> itemSizes{2 * 1024, 64 * 1024, 1024 * 1024, 16 * 1024 * 1024};
  std::size_t sizeBytesPerCase = 64u * 1024 * 1024;  // bytes moved each way per item size
  std::size_t bigUploadBytes = 256u * 1024 * 1024;
  int normalClients = 32;
  int idleConnections = 1000;
  int sequentialItems = 2000;
  std::size_t sequentialItemBytes = 4096;
  int largeClients = 8;
  std::size_t largeItemBytes = 200u * 1024 * 1024;
  int readerClients = 64;                 // R: clients logging in and out beside the reader
  std::chrono::seconds readerTime{10};
  int guessers = 200;                     // P: parallel connections guessing one password
  std::chrono::seconds guessingTime{10};
  std::chrono::seconds caseLimit{120};  // longest time of any one case
};

struct ScenarioContext {
  BenchServer& server;
  const Fixture& fixture;
  const ScenarioOptions& options;
  Report& report;
  std::string engine;
  std::string itemMode;

  Endpoint plain() const { return {server.plainPort(), {}}; }
  Endpoint tls() const;
  ResultRow Row(const std::string& scenario, const std::string& itemMode, bool tls, const std::string& label) const;
};

void RunSessionStorm(const ScenarioContext& context, bool tls);     // A
void RunDownload(const ScenarioContext& context, bool tls);         // B
void RunUpload(const ScenarioContext& context);                     // C
void RunItemSizes(const ScenarioContext& context, bool tls);        // D
void RunHeavyNeighbour(const ScenarioContext& context);             // E
void RunSequentialNewItem(const ScenarioContext& context);      // G
void RunLargeTransfers(const ScenarioContext& context);         // H
// R: clients log in, list the users and close, again and again, while another program opens
// the SQLite database, reads it and closes it twenty times a second.
void RunOutsideReader(const ScenarioContext& context);
// P: many connections at once guess one user's password, one guess per connection; then the
// user logs in with the right one. The failures it leaves slow later logins from this
// address: run it last on a server. capsNote names the server's caps on clients that have not
// logged in, for the case's label.
void RunPasswordGuessing(const ScenarioContext& context, const std::string& capsNote);
// F: count connections that sent Version only, or (loggedIn) sessions that logged in and listed
// their folders (one per fixture user), left idle.
void RunIdleConnections(const ScenarioContext& context, bool tls, int count, bool loggedIn);

// Raw loopback throughput of plain TCP and of TLS with the server's certificate, in MB/s.
void RunRawLoopback(const std::string& certificateFile, const std::string& keyFile, std::size_t bytes, Report& report);

}  // namespace korvel::bench
