// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/bench_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace korvel::bench {

namespace {

// Turns raw timing samples into benchmark figures and writes them to the console and to JSON.
// Samples collect per name in a Latencies, which has no lock: each thread fills its own and the
// caller guards the Merge. SetPercentiles then copies the figures into a ResultRow, and
// Report::Add prints the row and stores it under the report's mutex. PrintSummary and WriteJson
// work from the stored rows, so they cover just what was added before them.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so those become null. Other values keep six significant digits:
// 1234567 is written as 1.23457e+06.
std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Latencies::Add(const std::string& name, double ms) {
  // try_emplace leaves an existing entry alone, so a name enters order_ once, at its first sample.
  // The map sorts by name; order_ keeps the order in which the steps ran.
  auto [it, added] = samples_.try_emplace(name);
  if (added) order_.push_back(name);
  it->second.push_back(ms);
}

// The other object must not be this one, because Add grows the vector that the inner loop walks.
void Latencies::Merge(const Latencies& other) {
  for (const std::string& name : other.order_) {
    for (double v : other.samples_.at(name)) Add(name, v);
  }
}

double Latencies::Percentile(const std::string& name, double p) const {
  auto it = samples_.find(name);
  if (it == samples_.end() || it->second.empty()) return 0;
  std::vector<double> sorted = it->second;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank.
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  // With 10 samples, p50 gives rank 5 and p95 gives ceil(9.5) = 10, the largest. The clamp lifts
  // the rank 0 of p = 0 to 1, so the index cannot underflow.
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::size_t Latencies::Count(const std::string& name) const {
  auto it = samples_.find(name);
  return it == samples_.end() ? 0 : it->second.size();
}

void ResultRow::SetPercentiles(const Latencies& latencies, const std::string& prefix) {
  for (const std::string& name : latencies.Names()) {
    Set(prefix + name + " p50 ms", latencies.Percentile(name, 50));
    Set(prefix + name + " p95 ms", latencies.Percentile(name, 95));
    Set(prefix + name + " p99 ms", latencies.Percentile(name, 99));
  }
}

// Set appends without replacing, so the first of several equal keys wins. A missing key gives NAN,
// which JsonNumber would write as null.
double ResultRow::Get(const std::string& key) const {
  for (const auto& [k, v] : values) {
    if (k == key) return v;
  }
  return NAN;
}

void Report::Add(ResultRow row) {
  Print(row);
  std::lock_guard lock(mutex_);
  rows_.push_back(std::move(row));
}

void Report::Print(const ResultRow& row) {
  std::printf("%-20s %-10s %-8s %-5s %s\n", row.scenario.c_str(), row.engine.c_str(), row.itemMode.c_str(),
              row.transport.c_str(), row.label.c_str());
  for (const auto& [key, value] : row.values) std::printf("    %-40s %12.3f\n", key.c_str(), value);
  for (const std::string& note : row.notes) std::printf("    note: %s\n", note.c_str());
  std::fflush(stdout);
}

void Report::PrintSummary() const {
  std::lock_guard lock(mutex_);
  std::printf("\n%-20s %-10s %-8s %-5s %-14s %s\n", "scenario", "engine", "items", "tls", "case", "headline");
  for (const ResultRow& row : rows_) {
    std::string headline;
    // The headline is the first three values, so the order of a scenario's Set calls decides what
    // the summary shows.
    for (std::size_t i = 0; i < row.values.size() && i < 3; ++i) {
      char part[96];
      std::snprintf(part, sizeof part, "%s%s=%.3f", i ? "  " : "", row.values[i].first.c_str(), row.values[i].second);
      headline += part;
    }
    std::printf("%-20s %-10s %-8s %-5s %-14s %s\n", row.scenario.c_str(), row.engine.c_str(), row.itemMode.c_str(),
                row.transport.c_str(), row.label.c_str(), headline.c_str());
  }
}

bool Report::WriteJson(const std::string& path, const std::map<std::string, std::string>& run) const {
  std::lock_guard lock(mutex_);
  std::ofstream out(path, std::ios::trunc);
  out << "{\n  \"run\": {";
  bool first = true;
  for (const auto& [key, value] : run) {
    out << (first ? "" : ", ") << JsonText(key) << ": " << JsonText(value);
    first = false;
  }
  out << "},\n  \"results\": [\n";
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const ResultRow& row = rows_[r];
    out << "    {\"scenario\": " << JsonText(row.scenario) << ", \"engine\": " << JsonText(row.engine)
        << ", \"item_mode\": " << JsonText(row.itemMode) << ", \"transport\": " << JsonText(row.transport)
        << ", \"case\": " << JsonText(row.label) << ", \"values\": {";
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      out << (i ? ", " : "") << JsonText(row.values[i].first) << ": " << JsonNumber(row.values[i].second);
    }
    out << "}, \"notes\": [";
    for (std::size_t i = 0; i < row.notes.size(); ++i) out << (i ? ", " : "") << JsonText(row.notes[i]);
    out << "]}" << (r + 1 < rows_.size() ? "," : "") << "\n";
  }
  out << "  ]\n}\n";
  // The stream keeps its error state, so this one test also covers a failed open and the earlier
  // writes.
  return static_cast<bool>(out);
}

}  // namespace korvel::bench
