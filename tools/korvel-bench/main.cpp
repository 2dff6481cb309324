// SPDX-License-Identifier: Apache-2.0
// korvel-bench: a load generator that starts its own KorvelServer on loopback, fills a
// generated database, runs scenarios A to H, R and P on each database engine and item-store mode, and
// prints the figures and writes them as JSON.
//
//   korvel-bench [--quick] [--engines sqlite,postgresql] [--modes files,database]
//                [--json FILE] [--users N] [--items-per-folder N] [--item-bytes N]
//                [--idle N] [--big-upload-mib N] [--case-limit SECONDS] [--backlog N]
//                [--indexes on|off] [--scenarios ABCDEFGHRPS] [--sync-items N] [--server PROGRAM]
//                [--setup PROGRAM]
//
// --backlog  the listen queue written to KorvelServer.ini (default: what korvel-setup wrote)
// --indexes  off drops the schema's look-up indexes from the generated database, to measure
//            what they gain (default on)
// S          the synchronisation (korvel-store) of one folder of --sync-items items of 4 KiB,
//            once per engine, with items in files
// R          logins beside another program that reads the SQLite file (SQLite only)
// P          parallel password guessing against one user, on a server of its own
//
// PostgreSQL runs when KORVEL_TEST_PG_HOST, KORVEL_TEST_PG_PORT and KORVEL_TEST_PG_USER name a
// server (tools/korvel-bench/run-bench starts a private one); otherwise it is left out.
#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "common/time_text.h"
#include "tools/korvel-bench/bench_scenarios.h"
#include "tools/korvel-bench/sync_bench.h"

namespace {

using namespace korvel::bench;

struct Options {
  std::vector<std::string> engines{"sqlite", "postgresql"};
  std::vector<std::string> modes{"files", "database"};
  std::string json = "korvel-bench.json";
  std::string serverProgram = KORVEL_SERVER_PROGRAM;
  std::string setupProgram = KORVEL_SETUP_PROGRAM;
  FixtureShape fixture;
  ScenarioOptions scenarios;
  int backlog = 0;
  std::string only = "ABCDEFGHRPS";  // the scenarios to run
  SyncBenchOptions sync{10000, 4096, 100, KORVEL_STORE_PROGRAM};
  bool quick = false;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void MakeQuick(Options& o) {
  o.quick = true;
  o.fixture.users = 40;
  o.fixture.itemsPerFolder = 10;
  o.scenarios.stormSizes = {1, 8, 32};
  o.scenarios.stormSessions = 64;
  o.scenarios.downloadFolders = 4;
  o.scenarios.uploadItemsPerClient = 25;
  o.scenarios.itemSizes = {2 * 1024, 64 * 1024, 1024 * 1024};
  o.scenarios.sizeBytesPerCase = 8u * 1024 * 1024;
  o.scenarios.bigUploadBytes = 32u * 1024 * 1024;
  o.scenarios.normalClients = 8;
  o.scenarios.idleConnections = 100;
  o.scenarios.sequentialItems = 300;
  o.scenarios.largeItemBytes = 32u * 1024 * 1024;
  o.scenarios.caseLimit = std::chrono::seconds(30);
  o.scenarios.readerClients = 16;
  o.scenarios.readerTime = std::chrono::seconds(4);
  o.scenarios.guessers = 32;
  o.scenarios.guessingTime = std::chrono::seconds(4);
  o.sync.items = 2000;
}

int Usage() {
  std::fprintf(stderr,
               "usage: korvel-bench [--quick] [--engines sqlite,postgresql] [--modes files,database] [--json FILE]\n"
               "                    [--users N] [--items-per-folder N] [--item-bytes N] [--idle N]\n"
               "                    [--big-upload-mib N] [--case-limit SECONDS] [--backlog N] [--indexes on|off]\n"
               "                    [--scenarios ABCDEFGHRPS] [--sync-items N]\n"
               "                    [--server PROGRAM] [--setup PROGRAM]\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      MakeQuick(o);
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (arg == "--engines") o.engines = SplitList(value);
    else if (arg == "--modes") o.modes = SplitList(value);
    else if (arg == "--json") o.json = value;
    else if (arg == "--users" && number > 1) o.fixture.users = number;
    else if (arg == "--items-per-folder" && number >= 0) o.fixture.itemsPerFolder = number;
    else if (arg == "--item-bytes" && number > 0) o.fixture.itemBytes = number;
    else if (arg == "--idle" && number > 0) o.scenarios.idleConnections = number;
    else if (arg == "--big-upload-mib" && number > 0) o.scenarios.bigUploadBytes = static_cast<std::size_t>(number) << 20;
    else if (arg == "--case-limit" && number > 0) o.scenarios.caseLimit = std::chrono::seconds(number);
    else if (arg == "--backlog" && number > 0) o.backlog = number;
    else if (arg == "--scenarios") o.only = value;
    else if (arg == "--sync-items" && number > 0) o.sync.items = number;
    else if (arg == "--indexes") o.fixture.withIndexes = value == "1" || value == "on";
    else if (arg == "--server") o.serverProgram = value;
    else if (arg == "--setup") o.setupProgram = value;
    else return false;
  }
  return true;
}

std::optional<PostgresServer> PostgresFromEnvironment() {
  const char* host = std::getenv("KORVEL_TEST_PG_HOST");
  const char* port = std::getenv("KORVEL_TEST_PG_PORT");
  const char* user = std::getenv("KORVEL_TEST_PG_USER");
  if (host == nullptr || port == nullptr || user == nullptr || *host == '\0') return std::nullopt;
  return PostgresServer{host, port, user};
}

void RunConfiguration(const Options& o, const std::string& engine, ItemMode mode, Report& report, bool& rawDone) {
  ServerSetup setup;
  setup.serverProgram = o.serverProgram;
  setup.setupProgram = o.setupProgram;
  setup.itemMode = mode;
  setup.listenBacklog = o.backlog;
  if (engine == "postgresql") setup.postgres = PostgresFromEnvironment();
  std::printf("\n== %s, items in %s ==\n", engine.c_str(), ItemModeName(mode));
  BenchServer server(setup);

  FixtureShape shape = o.fixture;
  shape.itemsInFiles = mode == ItemMode::kFiles;
  shape.itemPath = server.itemPath();
  int largestStorm = 0;
  for (int n : o.scenarios.stormSizes) largestStorm = std::max(largestStorm, n);
  shape.extraUsers = std::max(0, largestStorm - shape.users);
  Fixture fixture;
  {
    auto connection = server.OpenDatabase();
    fixture = BuildFixture(*connection, shape);
  }
  std::printf("fixture: %zu users, %lld items in %.1f s\n", fixture.users.size(),
              static_cast<long long>(fixture.items), fixture.seconds);
  server.Start();

  if (!rawDone) {
    RunRawLoopback(server.certificateFile(), server.keyFile(), 512u * 1024 * 1024, report);
    rawDone = true;
  }
  ScenarioContext context{server, fixture, o.scenarios, report, engine, ItemModeName(mode)};
  // The item store does not matter to session starts and idle connections: they run once per engine.
  const bool first = mode == ItemMode::kFiles || std::find(o.modes.begin(), o.modes.end(), "files") == o.modes.end();
  auto wanted = [&](char scenario) { return o.only.find(scenario) != std::string::npos; };
  if (first && wanted('A')) {
    RunSessionStorm(context, false);
    RunSessionStorm(context, true);
  }
  if (wanted('B')) {
    RunDownload(context, false);
    RunDownload(context, true);
  }
  if (wanted('C')) RunUpload(context);
  if (wanted('D')) {
    RunItemSizes(context, false);
    RunItemSizes(context, true);
  }
  if (wanted('E')) RunHeavyNeighbour(context);
  if (wanted('G')) RunSequentialNewItem(context);
  if (wanted('H')) RunLargeTransfers(context);
  if (first && wanted('F')) {
    // A private PostgreSQL server takes 400 connections; each session holds one.
    const int idle = engine == "postgresql" ? std::min(o.scenarios.idleConnections, 300) : o.scenarios.idleConnections;
    // Each on a fresh server, whose allocator holds no memory the cases before it freed.
    const struct {
      bool tls;
      bool loggedIn;
    } idleCases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& idleCase : idleCases) {
      server.Stop();
      server.Start();
      RunIdleConnections(context, idleCase.tls, idle, idleCase.loggedIn);
    }
  }
  // An outside program reading the database file matters to SQLite only.
  if (first && engine == "sqlite" && wanted('R')) RunOutsideReader(context);
  if (first && wanted('P')) {
    for (const bool shippedCaps : {false, true}) {
      server.Stop();
      if (shippedCaps) server.UseShippedStrangerCaps();
      server.Start();
      RunPasswordGuessing(context, shippedCaps ? "shipped caps" : "caps raised");
    }
  }
  server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  // Idle-connection cases need many descriptors (in this process and in the server it starts).
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  Report report;
  bool rawDone = false;
  const auto started = Clock::now();
  int failures = 0;
  for (const std::string& engine : options.engines) {
    if (engine == "postgresql" && !PostgresFromEnvironment()) {
      std::printf("PostgreSQL left out: KORVEL_TEST_PG_HOST, _PORT and _USER are not set\n");
      continue;
    }
    if (engine != "sqlite" && engine != "postgresql") return Usage();
    for (const std::string& modeName : options.modes) {
      if (modeName != "files" && modeName != "database") return Usage();
      const ItemMode mode = modeName == "files" ? ItemMode::kFiles : ItemMode::kDatabase;
      try {
        if (options.only.find_first_of("ABCDEFGHRP") != std::string::npos)
          RunConfiguration(options, engine, mode, report, rawDone);
        if (options.only.find('S') != std::string::npos && mode == ItemMode::kFiles) {
          std::printf("\n== %s, synchronisation ==\n", engine.c_str());
          ServerSetup setup;
          setup.serverProgram = options.serverProgram;
          setup.setupProgram = options.setupProgram;
          if (engine == "postgresql") setup.postgres = PostgresFromEnvironment();
          RunSyncBench(setup, options.sync, report);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-bench: %s, %s: %s\n", engine.c_str(), modeName.c_str(), e.what());
        ++failures;
      }
    }
  }
  report.PrintSummary();
  utsname host{};
  ::uname(&host);
  std::map<std::string, std::string> run{
      {"date", korvel::common::GetUtcDateTimeText()},
      {"host", std::string(host.sysname) + " " + host.release + " " + host.machine},
      {"cpus", std::to_string(std::thread::hardware_concurrency())},
      {"profile", options.quick ? "quick" : "full"},
      {"users", std::to_string(options.fixture.users)},
      {"folders per user", std::to_string(options.fixture.foldersPerUser)},
      {"items per folder", std::to_string(options.fixture.itemsPerFolder)},
      {"item bytes", std::to_string(options.fixture.itemBytes)},
      {"listen backlog", options.backlog > 0 ? std::to_string(options.backlog) : "as configured"},
      {"indexes", options.fixture.withIndexes ? "schema" : "dropped"},
      {"scenarios", options.only},
      {"sync items", std::to_string(options.sync.items)},
      {"server", options.serverProgram},
      {"seconds", std::to_string(MillisecondsSince(started) / 1000.0)},
  };
  if (!report.WriteJson(options.json, run)) {
    std::fprintf(stderr, "korvel-bench: cannot write %s\n", options.json.c_str());
    return 1;
  }
  std::printf("\nfigures written to %s (%.0f s)\n", options.json.c_str(), MillisecondsSince(started) / 1000.0);
  return failures == 0 ? 0 : 1;
}
