// SPDX-License-Identifier: Apache-2.0
// korvel-store-bench: the personal store as the shell and the synchronisation use it. Fills one
// folder of a new store with items, opens the store again and measures what the shell does
// first (the newest page of the folder) and what every synchronisation run does first (walk
// every item with its modification time), then the cost of saves with and without a batch.
//
//   korvel-store-bench [--items N] [--item-bytes N] [--runs N] [--folder DIR]
//
// --folder   where the store file is made (default: a new temporary folder, removed after)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/store/store.h"
#include "tools/korvel-bench/bench_report.h"

namespace {

namespace store = korvel::platform::store;
using korvel::bench::Clock;
using korvel::bench::Latencies;
using korvel::bench::MillisecondsSince;

struct Options {
  int items = 10000;
  int itemBytes = 4096;
  int runs = 20;
  std::string folder;
};

constexpr std::size_t kPageSize = 100;
constexpr int kBatchSize = 1000;
constexpr int kUnbatchedSaves = 200;
constexpr double kPageGoalMs = 20;
constexpr double kWalkGoalMs = 200;

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-store-bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

// A body of the given size whose bytes differ from item to item.
std::string Body(int index, int bytes) {
  std::string body(static_cast<std::size_t>(bytes), ' ');
  unsigned state = 2166136261u ^ static_cast<unsigned>(index);
  for (char& c : body) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return body;
}

void SaveItem(store::Folder& folder, int index, int bodyBytes) {
  store::Item item = folder.Items().Add(store::kMailItem);
  item.SetSubject("Item " + std::to_string(index));
  item.SetBody(Body(index, bodyBytes));
  item.Save();
}

// The shell's first look at a folder: the newest page, with what a list row shows.
std::size_t ListNewestPage(const store::Folder& folder) {
  std::size_t characters = 0;
  for (const store::Item& item : folder.Items().Sort(store::ItemOrder::kModificationTime, true).Page(0, kPageSize)) {
    characters += item.Subject().size() + item.EntryID().size();
    characters += static_cast<std::size_t>(item.LastModificationTime().time_since_epoch().count() & 1) + item.Size() % 2;
  }
  return characters;
}

// The synchronisation's first step: every item's entry id and modification time.
std::size_t WalkAll(const store::Folder& folder) {
  std::size_t count = 0;
  store::ItemCollection items = folder.Items();
  for (auto item = items.GetFirst(); item; item = items.GetNext()) {
    if (!item->EntryID().empty() && item->LastModificationTime().time_since_epoch().count() != 0) ++count;
  }
  return count;
}

void Row(const char* what, double first, const Latencies& samples, const std::string& name, const char* goal) {
  std::printf("| %s | %.2f | %.2f | %.2f | %s |\n", what, first, samples.Percentile(name, 50),
              samples.Percentile(name, 95), goal);
}

int Run(const Options& o) {
  const bool ownFolder = o.folder.empty();
  const std::string folderPath = ownFolder ? MakeTempFolder() : o.folder;
  const std::string path = folderPath + "/bench-store.db";
  std::filesystem::remove(path);

  Clock::time_point start = Clock::now();
  {
    store::Session session;
    session.Logon(path);
    store::Store st = session.Stores().DefaultStore();
    store::Folder folder = st.RootFolder().Folders().Add("Bench");
    for (int done = 0; done < o.items;) {
      store::StoreBatch batch(st);
      for (int i = 0; i < kBatchSize && done < o.items; ++i) SaveItem(folder, done++, o.itemBytes);
      batch.Commit();
    }
  }
  const double fillMs = MillisecondsSince(start);

  Latencies samples;
  double firstLogon = 0, firstPage = 0, firstWalk = 0;
  for (int run = 0; run < o.runs; ++run) {
    start = Clock::now();
    store::Session session;
    session.Logon(path);
    store::Store st = session.Stores().DefaultStore();
    store::Folder folder = st.RootFolder().Folders().Item("Bench");
    const double logon = MillisecondsSince(start);
    start = Clock::now();
    if (ListNewestPage(folder) == 0) throw std::runtime_error("the page came back empty");
    const double page = MillisecondsSince(start);
    start = Clock::now();
    const std::size_t walked = WalkAll(folder);
    const double walk = MillisecondsSince(start);
    if (walked != static_cast<std::size_t>(o.items)) throw std::runtime_error("the walk missed items");
    if (run == 0) {
      firstLogon = logon;
      firstPage = page;
      firstWalk = walk;
    }
    samples.Add("logon", logon);
    samples.Add("page", page);
    samples.Add("walk", walk);
  }

  // Saves of new items of the same size: each its own transaction, then in one batch.
  double unbatchedMs = 0, batchedMs = 0;
  {
    store::Session session;
    session.Logon(path);
    store::Store st = session.Stores().DefaultStore();
    store::Folder folder = st.RootFolder().Folders().Add("Saves");
    start = Clock::now();
    for (int i = 0; i < kUnbatchedSaves; ++i) SaveItem(folder, i, o.itemBytes);
    unbatchedMs = MillisecondsSince(start);
    start = Clock::now();
    store::StoreBatch batch(st);
    for (int i = 0; i < kUnbatchedSaves; ++i) SaveItem(folder, i, o.itemBytes);
    batch.Commit();
    batchedMs = MillisecondsSince(start);
  }
  const auto fileBytes = std::filesystem::file_size(path);
  if (ownFolder) std::filesystem::remove_all(folderPath);

  std::printf("store: %d items of %d bytes in one folder, file %.1f MiB; filled in %.0f ms (batches of %d)\n\n",
              o.items, o.itemBytes, static_cast<double>(fileBytes) / (1024.0 * 1024.0), fillMs, kBatchSize);
  std::printf("| case | first ms | p50 ms | p95 ms | goal |\n|---|---|---|---|---|\n");
  Row("Logon and the folder", firstLogon, samples, "logon", "-");
  char goal[64];
  std::snprintf(goal, sizeof goal, "< %.0f ms", kPageGoalMs);
  Row("newest page of 100 (sorted by modification time)", firstPage, samples, "page", goal);
  std::snprintf(goal, sizeof goal, "< %.0f ms", kWalkGoalMs);
  Row("walk every item with its modification time", firstWalk, samples, "walk", goal);
  std::printf("\n| saves of new items | ms per save |\n|---|---|\n");
  std::printf("| each its own transaction | %.3f |\n| %d in one batch | %.3f |\n", unbatchedMs / kUnbatchedSaves,
              kUnbatchedSaves, batchedMs / kUnbatchedSaves);
  const bool met = samples.Percentile("page", 50) < kPageGoalMs && samples.Percentile("walk", 50) < kWalkGoalMs;
  std::printf("\ngoals (p50): %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr, "usage: korvel-store-bench [--items N] [--item-bytes N] [--runs N] [--folder DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int& out, int least) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < least || value > 100000000) return false;
      out = static_cast<int>(value);
      return true;
    };
    bool ok = true;
    if (arg == "--items") ok = number(o.items, 1);
    else if (arg == "--item-bytes") ok = number(o.itemBytes, 0);
    else if (arg == "--runs") ok = number(o.runs, 1);
    else if (arg == "--folder" && i + 1 < argc) o.folder = argv[++i];
    else ok = false;
    if (!ok) return Usage();
  }
  try {
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel-store-bench: %s\n", e.what());
    return 1;
  }
}
