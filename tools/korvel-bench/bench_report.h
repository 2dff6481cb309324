// SPDX-License-Identifier: Apache-2.0
#pragma once
// Figures of the benchmark: latency samples with their percentiles, result rows, and the
// table and JSON they are written as.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace korvel::bench {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

// Latency samples per name, in milliseconds; merged from many threads.
class Latencies {
 public:
  void Add(const std::string& name, double ms);
  void Merge(const Latencies& other);
  // The p-th percentile (0..100) of the name's samples; 0 without samples.
  double Percentile(const std::string& name, double p) const;
  std::size_t Count(const std::string& name) const;
  const std::vector<std::string>& Names() const { return order_; }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::vector<std::string> order_;
};

// One measured case.
struct ResultRow {
  std::string scenario;   // "A session storm", ...
  std::string engine;     // sqlite, postgresql
  std::string itemMode;   // files, database, or "-" where it does not matter
  std::string transport;  // plain, tls
  std::string label;      // the case inside the scenario ("N=32", "1 MiB"...)
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::string> notes;

  void Set(const std::string& key, double value) { values.emplace_back(key, value); }
  // p50, p95, p99 of every name of the samples as "<name> p50 ms" ...
  void SetPercentiles(const Latencies& latencies, const std::string& prefix = {});
  double Get(const std::string& key) const;
};

class Report {
 public:
  void Add(ResultRow row);
  // Prints the row as it comes in, so a long run shows progress.
  static void Print(const ResultRow& row);
  void PrintSummary() const;
  bool WriteJson(const std::string& path, const std::map<std::string, std::string>& run) const;
  const std::vector<ResultRow>& rows() const { return rows_; }

 private:
  mutable std::mutex mutex_;
  std::vector<ResultRow> rows_;
};

}  // namespace korvel::bench
