// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/bench_scenarios.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/protocol/command_forms.h"
#include "platform/net/listener.h"
#include "platform/net/tls.h"

namespace korvel::bench {

namespace {

using common::protocol::FormatCommand;
using std::chrono::milliseconds;

// Puts a running server under different loads, one function per scenario, and hands each finished
// case to the report as a ResultRow. Worker threads log in as fixture users picked by fixed index
// ranges, time their calls through Timed into Latencies of their own, and merge these under a
// mutex before they end. The context's caseLimit bounds the measuring loops, while clean-up runs
// to its end. RunRawLoopback stands apart: it needs no server and measures what the socket and TLS
// layers can carry by themselves.
constexpr double kMiB = 1024.0 * 1024.0;

// The index wraps, so a small fixture still serves every scenario: with 50 users, index 60 is user
// 10. Two clients then share a user once a scenario's range is larger than the fixture.
const FixtureUser& UserAt(const ScenarioContext& context, std::size_t index) {
  return context.fixture.users[index % context.fixture.users.size()];
}

// A user's previous session may still be closing on the server ("NO\x03"): retry, bounded.
std::int32_t LoginWithRetry(BenchClient& client, const ScenarioContext& context, const FixtureUser& user) {
  // The pauses add up to at most 250 x 20 ms = 5 s. Only the reply for a session still closing is
  // worth repeating; another refusal returns -1 at once, and the caller finds its text in
  // lastReply().
  for (int attempt = 0; attempt < 250; ++attempt) {
    const std::int32_t id = client.Login(user.name, context.fixture.password);
    if (id >= 0) return id;
    if (client.lastReply() != "NO\x03") return -1;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return -1;
}

// Gives a connected client with a live session or throws, so callers need no null check. Code that
// calls it in a thread and wants to count the failure has to catch there, since an exception that
// leaves a std::thread ends the process.
std::unique_ptr<BenchClient> LoggedIn(const ScenarioContext& context, const Endpoint& endpoint, std::size_t userIndex) {
  std::string error;
  auto client = BenchClient::Connect(endpoint, &error);
  if (!client) throw std::runtime_error("connect failed: " + error);
  if (LoginWithRetry(*client, context, UserAt(context, userIndex)) < 0) {
    throw std::runtime_error("login failed for " + UserAt(context, userIndex).name + ": " + client->lastReply());
  }
  return client;
}

// Runs fn(i) on n threads at once (started together) and waits for all.
template <typename Fn>
void RunThreads(int n, Fn fn) {
  // Start gate: each thread reports in and then yields until all n have done so. Without it the
  // first threads would be well into their work before the last one exists, and the load would not
  // be n clients at once.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The index is captured by value because the loop changes it. The rest can be captured by
    // reference, as the joins below keep this frame alive until the last thread is done.
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < n) std::this_thread::yield();
      fn(i);
    });
  }
  for (auto& t : threads) t.join();
}

// Times fn into the latencies under the name; returns its result.
template <typename Fn>
auto Timed(Latencies& latencies, const std::string& name, Fn fn) {
  // The sample is added whatever fn returns, so failed calls count in the percentiles too. If fn
  // throws, no sample is added. The result is stored in a variable, so fn must return a value.
  const auto start = Clock::now();
  auto result = fn();
  latencies.Add(name, MillisecondsSince(start));
  return result;
}

// Integer division rounds down: 2048 gives "2 KiB", 1.5 MiB gives "1 MiB", and a size below 1024
// gives "0 KiB".
std::string SizeLabel(std::size_t bytes) {
  if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes / 1024) + " KiB";
}

// A client that times one cheap command again and again until told to stop.
class Probe {
 public:
  // The login happens on the caller's thread, so a failure throws from the constructor before any
  // thread exists.
  Probe(const ScenarioContext& context, const Endpoint& endpoint, std::size_t userIndex)
      : client_(LoggedIn(context, endpoint, userIndex)) {
    // Started in the constructor's body, when all members are built: the loop uses latencies_ and
    // failures_, which are declared after thread_ and would not exist yet in the initializer list.
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const auto start = Clock::now();
        // The first bad reply ends the loop, so failures_ is 0 or 1, and the samples up to then
        // remain.
        if (client_->Command("GetServerTime 0").rfind("OK ", 0) != 0) {
          ++failures_;
          break;
        }
        latencies_.Add("probe GetServerTime", MillisecondsSince(start));
        // The pause lies outside the timed span. It keeps the probe a light load of its own
        // instead of a client that floods the server.
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
  }
  ~Probe() { Stop(); }
  // Can be called again, as the destructor does after an explicit Stop: a joined thread is no
  // longer joinable. The samples and failures() may be read only after this, because the probe's
  // thread writes them without a lock. The reference lives as long as the probe.
  const Latencies& Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return latencies_;
  }
  int failures() const { return failures_; }

 private:
  std::unique_ptr<BenchClient> client_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  Latencies latencies_;
  int failures_ = 0;
};

}  // namespace

// The endpoint carries the SHA-256 of the server's own certificate file next to the port. The file
// is read through CertificateFileSha256 on each call, so scenarios take the endpoint once, before
// their clocks start.
Endpoint ScenarioContext::tls() const {
  return {server.tlsPort(), platform::net::CertificateFileSha256(server.certificateFile())};
}

// Fills in what identifies the case and leaves values and notes empty. The engine comes from the
// context; the mode is passed in, as some scenarios use "-" where the item store plays no part.
ResultRow ScenarioContext::Row(const std::string& scenario, const std::string& mode, bool useTls,
                               const std::string& label) const {
  ResultRow row;
  row.scenario = scenario;
  row.engine = engine;
  row.itemMode = mode;
  row.transport = useTls ? "tls" : "plain";
  row.label = label;
  return row;
}

// A: N clients at once each run the add-in's session start and close.
void RunSessionStorm(const ScenarioContext& context, bool useTls) {
  const Endpoint endpoint = useTls ? context.tls() : context.plain();
  for (int n : context.options.stormSizes) {
    Latencies all;
    std::mutex mutex;
    std::atomic<int> failures{0};
    int sessions = 0;
    double wallMs = 0;
    // The limit is per storm size and is tested between rounds only, so a round that has begun
    // runs to its end.
    const auto caseEnd = Clock::now() + context.options.caseLimit;
    // Keeps the number of sessions about equal across the sizes: for 320 sessions, N=32 runs 10
    // rounds and N=64 runs 5. An N above the total still gets one round.
    const int rounds = std::max(1, context.options.stormSessions / n);
    int round = 0;
    for (; round < rounds && Clock::now() < caseEnd; ++round) {
      const auto start = Clock::now();
      RunThreads(n, [&](int i) {
        Latencies mine;
        const FixtureUser& user = UserAt(context, static_cast<std::size_t>(i));
        const auto sessionStart = Clock::now();
        std::string error;
        auto client = Timed(mine, "connect", [&] { return BenchClient::Connect(endpoint, &error); });
        // A client that cannot connect leaves before the merge, so it counts as a failure but adds
        // no samples.
        if (!client) {
          ++failures;
          return;
        }
        bool ok = Timed(mine, "Version", [&] { return client->Command("Version").rfind("Version ", 0) == 0; });
        // From here on, ok && skips the remaining steps after the first failure: they are neither
        // sent nor timed, and the session counts as one failure however early it broke.
        ok = ok && Timed(mine, "GetServerGUID", [&] { return client->Command("GetServerGUID").rfind("OK ", 0) == 0; });
        ok = ok && Timed(mine, "Login", [&] { return LoginWithRetry(*client, context, user) >= 0; });
        ok = ok && Timed(mine, "GetServerTime", [&] { return client->Command("GetServerTime 0").rfind("OK ", 0) == 0; });
        ok = ok && Timed(mine, "GetClientOptions",
                         [&] { return client->Command("GetClientOptions").rfind("OK ", 0) == 0; });
        ok = ok && Timed(mine, "GetServerOptions",
                         [&] { return client->Command("GetServerOptions").rfind("OK ", 0) == 0; });
        std::vector<std::string> lines;
        ok = ok && Timed(mine, "GetListUsers", [&] { return client->ListCommand("GetListUsers", lines); });
        ok = ok && Timed(mine, "GetListFolders", [&] { return client->ListCommand("GetListFolders", lines); });
        // Closes the connection here so that the "session" sample includes the client's side of
        // the close. Left to the end of the scope, it would happen after the sample was taken.
        client.reset();
        mine.Add("session", MillisecondsSince(sessionStart));
        if (!ok) ++failures;
        std::lock_guard lock(mutex);
        all.Merge(mine);
      });
      // Only the rounds themselves go into wallMs. The pause below is left out, so it does not
      // lower sessions/s.
      wallMs += MillisecondsSince(start);
      // Counts the sessions started, failed ones included; the failures value shows how many of
      // them broke off.
      sessions += n;
      // Let the server finish closing these sessions before their users log in again.
      std::this_thread::sleep_for(milliseconds(100));
    }
    ResultRow row = context.Row("A session storm", "-", useTls, "N=" + std::to_string(n));
    row.Set("sessions/s", wallMs > 0 ? sessions / (wallMs / 1000.0) : 0);
    row.Set("sessions", sessions);
    row.Set("failures", failures.load());
    row.SetPercentiles(all);
    // A round counter below the planned number means the time limit ended the loop, so the note
    // marks a case with fewer sessions.
    if (round < rounds) row.notes.push_back("stopped at the case's time limit");
    context.report.Add(std::move(row));
  }
}

// B: every item of K folders with GetItem, by a few clients, while a probe times a cheap command.
void RunDownload(const ScenarioContext& context, bool useTls) {
  const Endpoint endpoint = useTls ? context.tls() : context.plain();
  const int clients = context.options.downloadClients;
  // The last user, because the downloading clients take the users from index 0 upwards.
  const std::size_t probeUser = context.fixture.users.size() - 1;

  // The probe alone first: the cost of the command on an idle server.
  Latencies idle;
  {
    Probe probe(context, endpoint, probeUser);
    std::this_thread::sleep_for(milliseconds(500));
    // Copied, because this probe ends with the block. That also closes its session before the
    // second probe logs in as the same user; LoginWithRetry covers the time the server needs for
    // it.
    idle = probe.Stop();
  }
  std::atomic<std::int64_t> items{0};
  std::atomic<std::int64_t> bytes{0};
  std::atomic<int> failures{0};
  Latencies all;
  std::mutex mutex;
  // Started before the clock and stopped after it is read, so the probe runs beside the whole
  // download.
  Probe probe(context, endpoint, probeUser);
  const auto start = Clock::now();
  const auto caseEnd = start + context.options.caseLimit;
  RunThreads(clients, [&](int c) {
    Latencies mine;
    auto client = LoggedIn(context, endpoint, static_cast<std::size_t>(c));
    std::vector<std::string> lines;
    if (!client->ListCommand("GetListFolders", lines)) {
      ++failures;
      return;
    }
    std::vector<std::int32_t> folders = FolderIdsOfList(lines);
    // Shares the folders out by count: 20 folders among 4 clients make 5 each. The maximum keeps
    // at least one folder when there are more clients than folders.
    const std::size_t perClient = static_cast<std::size_t>(std::max(1, context.options.downloadFolders / clients));
    // The minimum matters, as resize to more than the list holds would append folders with id 0.
    folders.resize(std::min(folders.size(), perClient));
    std::vector<std::uint8_t> data;
    for (std::int32_t folder : folders) {
      // GetListItems takes no folder argument; it follows the SetCurrentFolder of the same
      // session, so the order of the two is fixed. When either fails, the folder counts as one
      // failure and the client goes on with the next.
      if (client->Command(FormatCommand("SetCurrentFolder", {folder})) != "OK\x03" ||
          !client->ListCommand("GetListItems", lines)) {
        ++failures;
        continue;
      }
      // The ids are taken out of lines into a list of their own, so the loop does not depend on
      // the reply buffer.
      for (std::int32_t id : ItemIdsOfList(lines)) {
        if (Clock::now() >= caseEnd) break;
        if (!Timed(mine, "GetItem", [&] { return client->GetItem(id, data); })) {
          ++failures;
          continue;
        }
        ++items;
        bytes += static_cast<std::int64_t>(data.size());
      }
    }
    std::lock_guard lock(mutex);
    all.Merge(mine);
  });
  const double seconds = MillisecondsSince(start) / 1000.0;
  // A reference into the probe, valid to the end of the function. Stop has to come before
  // failures() is read below.
  const Latencies& busy = probe.Stop();
  ResultRow row = context.Row("B download", context.itemMode, useTls, std::to_string(context.options.downloadFolders) + " folders");
  row.Set("items/s", items.load() / seconds);
  // The MB/s figures divide by kMiB, so the unit is 1,048,576 bytes.
  row.Set("MB/s", static_cast<double>(bytes.load()) / kMiB / seconds);
  row.Set("items", static_cast<double>(items.load()));
  row.Set("failures", failures.load() + probe.failures());
  row.SetPercentiles(all);
  // The prefixes keep the same probe samples apart: "idle probe GetServerTime p50 ms" against the
  // "busy" one shows what the download costs other clients.
  row.SetPercentiles(idle, "idle ");
  row.SetPercentiles(busy, "busy ");
  if (Clock::now() >= caseEnd) row.notes.push_back("stopped at the case's time limit");
  context.report.Add(std::move(row));
}

// C: NewItem, then UpdateItem of each new item, by a few clients; then every item read back.
void RunUpload(const ScenarioContext& context) {
  const int clients = context.options.uploadClients;
  const int perClient = context.options.uploadItemsPerClient;
  const std::size_t itemBytes = 2048;
  // One list per client. Each thread touches only its own slot, so no lock is needed, and the
  // joins between the phases make the ids of the first visible to the second.
  std::vector<std::vector<std::int32_t>> ids(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  std::atomic<int> mismatches{0};
  Latencies all;
  std::mutex mutex;
  double newSeconds = 0;
  double updateSeconds = 0;
  std::atomic<int> updates{0};
  // One deadline for both phases together, so a slow NewItem phase leaves less time for the
  // updates.
  const auto caseEnd = Clock::now() + context.options.caseLimit;
  // Runs all clients through one kind of upload and returns the wall time in seconds. The logins
  // fall inside that time, but not inside the per-item samples.
  auto phase = [&](bool update) {
    const auto start = Clock::now();
    RunThreads(clients, [&](int c) {
      Latencies mine;
      const std::size_t userIndex = 10 + static_cast<std::size_t>(c);
      const FixtureUser& user = UserAt(context, userIndex);
      if (user.ownFolders.empty()) {
        ++failures;
        return;
      }
      auto client = LoggedIn(context, context.plain(), userIndex);
      auto& mineIds = ids[static_cast<std::size_t>(c)];
      for (int i = 0; i < perClient && Clock::now() < caseEnd; ++i) {
        // The seed gives each item and each phase bytes of its own. With perClient 50, client 2
        // and i = 3, NewItem uses 1000103 and UpdateItem 2000103, so an item that kept its old
        // bytes is noticed when it is read back.
        const std::vector<std::uint8_t> data = ItemBytes(itemBytes, 1000000u * (update ? 2u : 1u) + static_cast<std::uint32_t>(c * perClient + i));
        if (update) {
          // The list is shorter than perClient when some creations failed or time ran out. The
          // index counts the created items, not the attempts, and the read-back counts the same
          // way.
          if (static_cast<std::size_t>(i) >= mineIds.size()) break;
          const std::int32_t id = mineIds[static_cast<std::size_t>(i)];
          // An update has to answer with the id it was given; a different id counts as a failure,
          // just like a negative one.
          if (Timed(mine, "UpdateItem", [&] { return client->Upload(id, user.id, user.ownFolders[0], data); }) != id) {
            ++failures;
          } else {
            ++updates;
          }
        } else {
          const std::int32_t id =
              Timed(mine, "NewItem", [&] { return client->Upload(-1, user.id, user.ownFolders[0], data); });
          if (id < 0) ++failures;
          else mineIds.push_back(id);
        }
      }
      std::lock_guard lock(mutex);
      all.Merge(mine);
    });
    return MillisecondsSince(start) / 1000.0;
  };
  // The order is fixed: the update phase works on the ids that the first phase collected.
  newSeconds = phase(false);
  updateSeconds = phase(true);

  // Checks that parallel uploads never got the same id. If 100 ids were created and 98 are
  // distinct, the row shows 2 duplicates.
  std::set<std::int32_t> distinct;
  std::size_t created = 0;
  for (const auto& list : ids) {
    created += list.size();
    distinct.insert(list.begin(), list.end());
  }
  // Read back: every item holds the bytes of its update.
  RunThreads(clients, [&](int c) {
    // The same index as in the upload phases, so each client reads its items as the user who
    // created them.
    const std::size_t userIndex = 10 + static_cast<std::size_t>(c);
    auto client = LoggedIn(context, context.plain(), userIndex);
    std::vector<std::uint8_t> data;
    const auto& mineIds = ids[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < mineIds.size(); ++i) {
      const auto expected =
          ItemBytes(itemBytes, 2000000u + static_cast<std::uint32_t>(c * perClient + static_cast<int>(i)));
      // A failed download and wrong bytes both count as a mismatch. The read-back is not timed and
      // does not enter the download figures.
      if (!client->GetItem(mineIds[i], data) || data != expected) ++mismatches;
    }
  });
  ResultRow row = context.Row("C upload", context.itemMode, false, SizeLabel(itemBytes) + " x " + std::to_string(clients));
  row.Set("NewItem items/s", static_cast<double>(created) / newSeconds);
  row.Set("NewItem MB/s", static_cast<double>(created * itemBytes) / kMiB / newSeconds);
  row.Set("UpdateItem items/s", updates.load() / updateSeconds);
  row.Set("UpdateItem MB/s", updates.load() * static_cast<double>(itemBytes) / kMiB / updateSeconds);
  row.Set("items", static_cast<double>(created));
  row.Set("duplicate ids", static_cast<double>(created - distinct.size()));
  row.Set("read-back mismatches", mismatches.load());
  row.Set("failures", failures.load());
  row.SetPercentiles(all);
  context.report.Add(std::move(row));
}

// D: one client uploads and downloads items of each size.
void RunItemSizes(const ScenarioContext& context, bool useTls) {
  const Endpoint endpoint = useTls ? context.tls() : context.plain();
  const std::size_t userIndex = 20;
  const FixtureUser& user = UserAt(context, userIndex);
  if (user.ownFolders.empty()) return;
  auto client = LoggedIn(context, endpoint, userIndex);
  for (std::size_t size : context.options.itemSizes) {
    // Aims at the same volume for each size, within 4 to 200 items. With a budget of 64 MiB, 1 MiB
    // items run 64 times, 4 KiB items stop at 200 instead of 16384, and 32 MiB items run 4 times
    // instead of 2.
    const int count = static_cast<int>(std::clamp<std::size_t>(context.options.sizeBytesPerCase / size, 4, 200));
    const std::vector<std::uint8_t> data = ItemBytes(size, static_cast<std::uint32_t>(size));
    // The second folder, or the first when the user owns just one, since 1 % 1 is 0.
    const std::int32_t folder = user.ownFolders[1 % user.ownFolders.size()];
    std::vector<std::int32_t> ids;
    Latencies latencies;
    int failures = 0;
    // Upload and download of one size share this limit; the next size starts with a fresh one.
    const auto caseEnd = Clock::now() + context.options.caseLimit;
    auto start = Clock::now();
    for (int i = 0; i < count && Clock::now() < caseEnd; ++i) {
      const std::int32_t id = Timed(latencies, "NewItem", [&] { return client->Upload(-1, user.id, folder, data); });
      if (id < 0) ++failures;
      else ids.push_back(id);
    }
    const double upSeconds = MillisecondsSince(start) / 1000.0;
    start = Clock::now();
    std::vector<std::uint8_t> back;
    int downloaded = 0;
    for (std::int32_t id : ids) {
      if (Clock::now() >= caseEnd) break;
      const bool ok = Timed(latencies, "GetItem", [&] { return client->GetItem(id, back); });
      // Compared after the sample is taken, so GetItem's latency is the transfer alone, while
      // downSeconds includes the comparison. Only items that came back intact count towards
      // download MB/s.
      if (!ok || back != data) ++failures;
      else ++downloaded;
    }
    const double downSeconds = MillisecondsSince(start) / 1000.0;
    // Removes the items before the next size, so the folder does not grow from case to case. It
    // runs after both clocks were read and ignores the time limit.
    for (std::int32_t id : ids) client->Command(FormatCommand("DeleteItem", {id}));
    ResultRow row = context.Row("D item sizes", context.itemMode, useTls, SizeLabel(size));
    row.Set("upload MB/s", static_cast<double>(ids.size() * size) / kMiB / upSeconds);
    row.Set("download MB/s", static_cast<double>(downloaded) * static_cast<double>(size) / kMiB / downSeconds);
    row.Set("items", static_cast<double>(ids.size()));
    row.Set("failures", failures);
    row.SetPercentiles(latencies);
    context.report.Add(std::move(row));
  }
}

// E: 32 clients run cheap commands, alone, beside one very large upload, and beside one
// client that sends its frame slowly.
void RunHeavyNeighbour(const ScenarioContext& context) {
  const int n = context.options.normalClients;
  enum class Neighbour { kNone, kBigUpload, kSlowClient };
  for (Neighbour neighbour : {Neighbour::kNone, Neighbour::kBigUpload, Neighbour::kSlowClient}) {
    // Set when the neighbour is done, so the cheap clients measure for just as long as it is at
    // work.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::string neighbourNote;
    double neighbourSeconds = 0;
    std::thread heavy([&] {
      const auto start = Clock::now();
      try {
        if (neighbour == Neighbour::kNone) {
          // The baseline has no neighbour, so a plain wait of 3 s sets the length of the
          // measurement.
          std::this_thread::sleep_for(milliseconds(3000));
        } else {
          // Users outside the range that starts at 30 for the cheap clients, so that the neighbour
          // does not compete with one of them for a session.
          const std::size_t userIndex = neighbour == Neighbour::kBigUpload ? 100 : 101;
          const FixtureUser& user = UserAt(context, userIndex);
          auto client = LoggedIn(context, context.plain(), userIndex);
          if (neighbour == Neighbour::kBigUpload) {
            // The whole frame, header and all, within the largest the server takes (256 MiB).
            const std::vector<std::uint8_t> data = ItemBytes(context.options.bigUploadBytes - 64, 7);
            // at(0) throws for a user without folders, and the handler below turns that into a
            // note. An index with [] would be undefined there.
            const std::int32_t id = client->Upload(-1, user.id, user.ownFolders.at(0), data);
            if (id < 0) neighbourNote = "the large upload failed: " + client->lastReply();
            else client->Command(FormatCommand("DeleteItem", {id}));
          } else {
            // 64 KiB in 1 KiB pieces 50 ms apart: about 3 s of a half-sent frame.
            const std::vector<std::uint8_t> data = ItemBytes(64 * 1024, 8);
            const std::int32_t id = client->Upload(-1, user.id, user.ownFolders.at(0), data, 1024, milliseconds(50));
            if (id < 0) neighbourNote = "the slow upload failed: " + client->lastReply();
          }
        }
      } catch (const std::exception& e) {
        neighbourNote = e.what();
      }
      neighbourSeconds = MillisecondsSince(start) / 1000.0;
      // Placed after the handler so that a failed neighbour also sets it. Otherwise the cheap
      // clients would run on until their own time limit.
      stop.store(true);
    });
    Latencies all;
    std::mutex mutex;
    RunThreads(n, [&](int c) {
      Latencies mine;
      const std::size_t userIndex = 30 + static_cast<std::size_t>(c);
      std::unique_ptr<BenchClient> client;
      try {
        client = LoggedIn(context, context.plain(), userIndex);
      } catch (const std::exception&) {
        // A client that cannot log in counts once and drops out; the others go on without it. The
        // exception has to be caught here because it would otherwise leave the thread.
        ++failures;
        return;
      }
      std::vector<std::string> lines;
      const auto caseEnd = Clock::now() + context.options.caseLimit;
      while (!stop.load() && Clock::now() < caseEnd) {
        // The || skips GetListFolders when GetServerTime has failed, and either failure ends this
        // client's loop, so each client adds at most one failure.
        if (!Timed(mine, "GetServerTime", [&] { return client->Command("GetServerTime 0").rfind("OK ", 0) == 0; }) ||
            !Timed(mine, "GetListFolders", [&] { return client->ListCommand("GetListFolders", lines); })) {
          ++failures;
          break;
        }
        std::this_thread::sleep_for(milliseconds(5));
      }
      std::lock_guard lock(mutex);
      all.Merge(mine);
    });
    // Joined before the row is built: the heavy thread writes neighbourNote and neighbourSeconds
    // without a lock, and they may be read only once it has ended.
    heavy.join();
    const std::string label = neighbour == Neighbour::kNone        ? std::string("alone")
                              : neighbour == Neighbour::kBigUpload ? "upload " + SizeLabel(context.options.bigUploadBytes)
                                                                   : std::string("slow client");
    ResultRow row = context.Row("E heavy neighbour", context.itemMode, false, label);
    row.Set("neighbour s", neighbourSeconds);
    row.Set("failures", failures.load());
    row.SetPercentiles(all);
    if (!neighbourNote.empty()) row.notes.push_back(neighbourNote);
    context.report.Add(std::move(row));
  }
}

// G: one client's NewItem of small items, one after the other (each waits for its reply).
void RunSequentialNewItem(const ScenarioContext& context) {
  const std::size_t userIndex = 40;
  const FixtureUser& user = UserAt(context, userIndex);
  if (user.ownFolders.empty()) return;
  auto client = LoggedIn(context, context.plain(), userIndex);
  const std::size_t size = context.options.sequentialItemBytes;
  const std::vector<std::uint8_t> data = ItemBytes(size, 4242);
  // The third folder when there are enough; the remainder wraps for fewer, so a user with two
  // folders gets the first.
  const std::int32_t folder = user.ownFolders[2 % user.ownFolders.size()];
  Latencies latencies;
  std::vector<std::int32_t> ids;
  int failures = 0;
  const auto caseEnd = Clock::now() + context.options.caseLimit;
  const auto start = Clock::now();
  for (int i = 0; i < context.options.sequentialItems && Clock::now() < caseEnd; ++i) {
    const std::int32_t id = Timed(latencies, "NewItem", [&] { return client->Upload(-1, user.id, folder, data); });
    if (id < 0) ++failures;
    else ids.push_back(id);
  }
  // Read before the deletes, so the rate covers the uploads alone. With one client and no pauses,
  // it is close to the inverse of the mean NewItem latency.
  const double seconds = MillisecondsSince(start) / 1000.0;
  for (std::int32_t id : ids) client->Command(FormatCommand("DeleteItem", {id}));
  ResultRow row = context.Row("G sequential NewItem", context.itemMode, false, SizeLabel(size) + " x 1");
  row.Set("NewItem items/s", static_cast<double>(ids.size()) / seconds);
  row.Set("items", static_cast<double>(ids.size()));
  row.Set("failures", failures);
  row.SetPercentiles(latencies);
  context.report.Add(std::move(row));
}

// H: several large uploads at once, then several downloads of one large item at once; the
// server's peak memory during each against the bytes in flight.
void RunLargeTransfers(const ScenarioContext& context) {
  const int clients = context.options.largeClients;
  const std::size_t size = context.options.largeItemBytes;
  const std::vector<std::uint8_t> data = ItemBytes(size, 99);
  // Starts at -1, so a client whose login or upload failed has no valid id. Its download then
  // counts as a failure without a request, and the clean-up skips it.
  std::vector<std::int32_t> ids(static_cast<std::size_t>(clients), -1);
  std::atomic<int> uploadFailures{0};
  std::atomic<int> downloadFailures{0};
  std::mutex mutex;
  std::vector<std::string> notes;
  auto phase = [&](bool download) {
    std::this_thread::sleep_for(milliseconds(1500));
    // The order counts: first the wait lets the server settle after earlier work, then the peak is
    // reset, then the starting size is read. Without the reset, the peak could come from an
    // earlier scenario or from the upload phase.
    context.server.ResetPeakResident();
    const std::int64_t before = context.server.ResidentBytes();
    const auto start = Clock::now();
    RunThreads(clients, [&](int c) {
      const std::size_t userIndex = 60 + static_cast<std::size_t>(c);
      const FixtureUser& user = UserAt(context, userIndex);
      try {
        auto client = LoggedIn(context, context.plain(), userIndex);
        if (!download) {
          // Each thread writes its own element of a vector that is not resized, so no lock is
          // needed here. The notes are shared and take one.
          ids[static_cast<std::size_t>(c)] = client->Upload(-1, user.id, user.ownFolders.at(0), data);
          if (ids[static_cast<std::size_t>(c)] < 0) {
            ++uploadFailures;
            std::lock_guard lock(mutex);
            notes.push_back("upload refused: " + client->lastReply());
          }
        } else {
          // Each reads back his own item: all of the same size, all at once.
          std::vector<std::uint8_t> back;
          const std::int32_t id = ids[static_cast<std::size_t>(c)];
          // Only the size is checked, not the bytes. The id test comes first, so nothing is
          // requested for an upload that failed.
          if (id < 0 || !client->GetItem(id, back) || back.size() != size) ++downloadFailures;
        }
      } catch (const std::exception& e) {
        (download ? downloadFailures : uploadFailures)++;
        std::lock_guard lock(mutex);
        notes.push_back(e.what());
      }
    });
    const double seconds = MillisecondsSince(start) / 1000.0;
    const std::int64_t peak = context.server.PeakResidentBytes();
    ResultRow row = context.Row("H large transfers", context.itemMode, false,
                                std::to_string(clients) + (download ? " downloads of " : " uploads of ") + SizeLabel(size));
    // The yardstick for the memory figures: 4 clients with 100 MiB each have 400 MiB in flight,
    // and "peak over before" shows how much of that the server held at once.
    row.Set("in flight MiB", static_cast<double>(clients) * static_cast<double>(size) / kMiB);
    row.Set("RSS before MiB", static_cast<double>(before) / kMiB);
    row.Set("peak RSS MiB", static_cast<double>(peak) / kMiB);
    row.Set("peak over before MiB", static_cast<double>(peak - before) / kMiB);
    row.Set("MB/s", static_cast<double>(clients) * static_cast<double>(size) / kMiB / seconds);
    row.Set("failures", download ? downloadFailures.load() : uploadFailures.load());
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < notes.size() && i < 3; ++i) row.notes.push_back(notes[i]);
    // Cleared so that the download row does not repeat the messages of the uploads.
    notes.clear();
    context.report.Add(std::move(row));
  };
  // The uploads must run first, as each download asks for the item that the same client has just
  // stored.
  phase(false);
  phase(true);
  for (int c = 0; c < clients; ++c) {
    if (ids[static_cast<std::size_t>(c)] < 0) continue;
    auto client = LoggedIn(context, context.plain(), 60 + static_cast<std::size_t>(c));
    client->Command(FormatCommand("DeleteItem", {ids[static_cast<std::size_t>(c)]}));
  }
}

// Runs short sessions against the server while one thread opens the database from outside and
// reads it about every 50 ms. The row shows whether either side fails because of the other. The
// reader owns the clock: when its time is up, it sets stop, and each client finishes the session
// it is in.
void RunOutsideReader(const ScenarioContext& context) {
  // At most one client per user, so no two clients log in under the same name.
  const int clients = std::min(context.options.readerClients, static_cast<int>(context.fixture.users.size()));
  const auto length = std::min<std::chrono::seconds>(context.options.readerTime, context.options.caseLimit);
  std::atomic<int> sessions{0};
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::string firstFailure;
  // Plain integers, as only the reader's thread changes them and they are read after its join.
  int reads = 0;
  int readFailures = 0;
  Latencies latencies;
  const auto start = Clock::now();
  const auto end = start + length;
  std::thread reader([&] {
    for (int round = 0; round < 100000 && Clock::now() < end; ++round) {
      try {
        // Opened anew each round, so opening and closing the database file or connection is part
        // of what the server has to live with. A throw and a failed query both count as a failed
        // read.
        auto connection = context.server.OpenDatabase();
        platform::db::Result rows;
        if (!connection->query("select count(*) from Users", rows)) ++readFailures;
      } catch (const std::exception&) {
        ++readFailures;
      }
      ++reads;
      std::this_thread::sleep_for(milliseconds(50));
    }
    stop.store(true);
  });
  RunThreads(clients, [&](int c) {
    Latencies mine;
    const FixtureUser& user = UserAt(context, static_cast<std::size_t>(c));
    while (!stop.load()) {
      std::string failure;
      auto client = BenchClient::Connect(context.plain(), &failure);
      if (client) {
        std::vector<std::string> lines;
        const auto sessionStart = Clock::now();
        if (LoginWithRetry(*client, context, user) < 0) failure = "Login: " + client->lastReply();
        else if (!client->ListCommand("GetListUsers", lines)) failure = "GetListUsers: " + client->lastReply();
        // Covers the login with its retries and the list, but not the connect. It is added for
        // failed sessions too.
        mine.Add("Login+GetListUsers", MillisecondsSince(sessionStart));
      }
      if (failure.empty()) {
        ++sessions;
        // The client goes out of scope here, which closes the connection. The same user logs in
        // again at once, so the next login may meet the session still closing and rely on the
        // retry.
        continue;
      }
      ++failures;
      std::lock_guard lock(mutex);
      // Only the first message is kept as a sample for the row; the others are just counted.
      if (firstFailure.empty()) firstFailure = failure;
    }
    std::lock_guard lock(mutex);
    latencies.Merge(mine);
  });
  reader.join();
  const double seconds = MillisecondsSince(start) / 1000.0;
  ResultRow row = context.Row("R outside reader", "-", false, std::to_string(clients) + " clients");
  row.Set("sessions/s", static_cast<double>(sessions.load()) / seconds);
  row.Set("sessions", sessions.load());
  row.Set("failures", failures.load());
  row.Set("outside reads", reads);
  row.Set("outside read failures", readFailures);
  row.SetPercentiles(latencies);
  if (!firstFailure.empty()) row.notes.push_back("first failure: " + firstFailure);
  context.report.Add(std::move(row));
}

// Measures how many wrong passwords for one user the server answers per second over several
// connections, and then how long that user needs to get in with the right one. capsNote only goes
// into the label, to tell apart runs under different settings.
void RunPasswordGuessing(const ScenarioContext& context, const std::string& capsNote) {
  const int guessers = context.options.guessers;
  const auto length = std::min<std::chrono::seconds>(context.options.guessingTime, context.options.caseLimit);
  constexpr std::size_t kVictim = 7;
  const FixtureUser& victim = UserAt(context, kVictim);
  std::atomic<int> answered{0};
  std::atomic<int> other{0};
  const auto start = Clock::now();
  const auto end = start + length;
  RunThreads(guessers, [&](int g) {
    for (int n = 0; n < 1000000 && Clock::now() < end; ++n) {
      auto client = BenchClient::Connect(context.plain());
      // Each guess has its own text, such as guess-3-17, and its own connection. Only the exact
      // refusal reply counts as an answered guess; a failed connect or another reply goes to the
      // other count.
      if (client && client->Login(victim.name, "guess-" + std::to_string(g) + "-" + std::to_string(n)) < 0 &&
          client->lastReply() == "NO\x05") {
        ++answered;
        continue;
      }
      ++other;
      // Pauses only after an unexpected outcome, so a server that turns connections away is not
      // hit in a tight loop. Answered guesses follow each other without a wait, which keeps the
      // rate true.
      std::this_thread::sleep_for(milliseconds(50));
    }
  });
  const double seconds = MillisecondsSince(start) / 1000.0;
  ResultRow row = context.Row("P password guessing", "-", false, std::to_string(guessers) + " connections, " + capsNote);
  row.Set("guesses/s", static_cast<double>(answered.load()) / seconds);
  row.Set("guesses", answered.load());
  row.Set("other replies", other.load());
  const auto rightStart = Clock::now();
  try {
    // Runs after the guessers have stopped, for the same user. The time spans connect and login,
    // with any retries, and the returned client is dropped at once. A refusal becomes a note, and
    // the row then lacks this value.
    LoggedIn(context, context.plain(), kVictim);
    row.Set("right password s", MillisecondsSince(rightStart) / 1000.0);
  } catch (const std::exception& e) {
    row.notes.push_back(std::string("the right password: ") + e.what());
  }
  context.report.Add(std::move(row));
}

// F: many idle connections; the server's memory, and a normal client's session beside them.
void RunIdleConnections(const ScenarioContext& context, bool useTls, int count, bool loggedIn) {
  const Endpoint endpoint = useTls ? context.tls() : context.plain();
  constexpr std::size_t kProbeUser = 150;  // the normal sessions below
  // One user stays free for the probe sessions: a fixture of 200 users allows at most 199 idle
  // logins.
  if (loggedIn) count = std::min(count, static_cast<int>(context.fixture.users.size()) - 1);
  // Both figures are taken on a server that has settled (it gives freed memory back each second).
  std::this_thread::sleep_for(milliseconds(3000));
  const std::int64_t before = context.server.ResidentBytes();
  // Holding the clients here is what keeps their connections open; one that failed is dropped in
  // its round and not counted.
  std::vector<std::unique_ptr<BenchClient>> idle;
  int failures = 0;
  const auto start = Clock::now();
  const auto caseEnd = start + context.options.caseLimit;
  for (int i = 0; i < count && Clock::now() < caseEnd; ++i) {
    std::unique_ptr<BenchClient> client;
    if (loggedIn) {
      // A session that logged in and listed its folders, then waits for its next sync.
      const std::size_t user = static_cast<std::size_t>(i) < kProbeUser ? static_cast<std::size_t>(i) : i + 1u;
      std::vector<std::string> lines;
      try {
        client = LoggedIn(context, endpoint, user);
      } catch (const std::exception&) {
      }
      if (!client || !client->ListCommand("GetListFolders", lines)) {
        ++failures;
        continue;
      }
    } else {
      client = BenchClient::Connect(endpoint);
      // One command makes sure the server's side of the connection is set up.
      if (!client || client->Command("Version").rfind("Version ", 0) != 0) {
        ++failures;
        continue;
      }
    }
    idle.push_back(std::move(client));
  }
  const double openSeconds = MillisecondsSince(start) / 1000.0;
  // Idle: the server has had the time to see that no command comes (about a second).
  std::this_thread::sleep_for(milliseconds(3000));
  // Read while the idle connections are open and before the normal sessions start, so the growth
  // belongs to the idle ones alone.
  const std::int64_t after = context.server.ResidentBytes();
  Latencies latencies;
  for (int i = 0; i < 20; ++i) {
    const auto sessionStart = Clock::now();
    try {
      // When LoggedIn throws, Timed adds no "connect+Login" sample, but the "session" sample below
      // is still added for that round.
      auto client = Timed(latencies, "connect+Login", [&] { return LoggedIn(context, endpoint, kProbeUser); });
      std::vector<std::string> lines;
      if (!Timed(latencies, "GetListFolders", [&] { return client->ListCommand("GetListFolders", lines); })) ++failures;
    } catch (const std::exception&) {
      ++failures;
    }
    latencies.Add("session", MillisecondsSince(sessionStart));
  }
  ResultRow row = context.Row("F idle connections", "-", useTls,
                              std::to_string(idle.size()) + (loggedIn ? " logged in" : " idle"));
  row.Set("RSS before MiB", static_cast<double>(before) / kMiB);
  row.Set("RSS after MiB", static_cast<double>(after) / kMiB);
  // The growth divided by the connections really held, not by the number asked for: 50 MiB over
  // 1000 connections is 51.2 KiB each. The test avoids a division by zero when none could be
  // opened.
  row.Set("KiB per connection", idle.empty() ? 0 : static_cast<double>(after - before) / 1024.0 / static_cast<double>(idle.size()));
  row.Set("open s", openSeconds);
  row.Set("failures", failures);
  row.SetPercentiles(latencies);
  // Closed only after the label and the averages have used idle.size(). The wait at the end gives
  // the server time to take the connections down before the next case starts.
  idle.clear();
  context.report.Add(std::move(row));
  std::this_thread::sleep_for(milliseconds(1000));
}

// Sends the given number of bytes through one loopback connection, plain and then with TLS, with
// no server or protocol in between. The result is a ceiling to hold the other MB/s figures
// against.
void RunRawLoopback(const std::string& certificateFile, const std::string& keyFile, std::size_t bytes, Report& report) {
  for (bool useTls : {false, true}) {
    platform::net::SocketError error;
    // Port 0 lets the system pick a free port; the client asks the listener for it below.
    auto listener = platform::net::Listener::Listen("127.0.0.1", 0, 4, error);
    if (!listener) throw std::runtime_error("raw loopback: " + error.text);
    auto context = platform::net::TlsServerContext::Create({certificateFile, keyFile}, error);
    if (!context) throw std::runtime_error("raw loopback: " + error.text);
    std::thread sender([&] {
      platform::net::SocketError acceptError;
      auto stream = listener->accept(acceptError, milliseconds(10000));
      if (!stream || (useTls && !stream->startServerTls(*context))) return;
      std::vector<std::uint8_t> chunk(1024 * 1024, 0x5a);
      for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
        // The last piece is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5 MiB. A failed
        // write ends the thread, and the receiver then stops at the bytes it got.
        if (!stream->writeAll(chunk.data(), std::min(chunk.size(), bytes - sent))) return;
      }
      stream->close();
    });
    platform::net::TlsClientSettings tls;
    tls.pinnedSha256 = platform::net::CertificateFileSha256(certificateFile);
    auto client = platform::net::Connect("127.0.0.1", listener->port(), milliseconds(10000), useTls ? &tls : nullptr, error);
    std::size_t received = 0;
    // The clock starts once Connect has returned, so setting up the connection is not part of the
    // rate.
    const auto start = Clock::now();
    if (client) {
      client->setReadTimeout(milliseconds(10000));
      std::vector<std::uint8_t> buffer(1024 * 1024);
      while (received < bytes) {
        const std::size_t n = client->read(buffer.data(), buffer.size());
        // A read of 0 means that no more data will come, so the loop ends short of the full size
        // instead of spinning.
        if (n == 0) break;
        received += n;
      }
    }
    const double seconds = MillisecondsSince(start) / 1000.0;
    // Must come before the end of this pass, because the sender uses the listener and the TLS
    // context by reference.
    sender.join();
    ResultRow row;
    row.scenario = "raw loopback";
    row.engine = "-";
    row.itemMode = "-";
    row.transport = useTls ? "tls" : "plain";
    row.label = SizeLabel(bytes);
    // Uses the bytes received, not the bytes asked for, so a transfer that broke off is not
    // credited with the rest.
    row.Set("MB/s", static_cast<double>(received) / kMiB / seconds);
    report.Add(std::move(row));
  }
}

}  // namespace korvel::bench
