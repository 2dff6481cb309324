// SPDX-License-Identifier: Apache-2.0
#pragma once
// Collects the glog messages logged on any thread while it lives.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace korvel::testing {

// Keeps a list of glog messages by registering itself as a sink for as long as the object lives.
// glog calls send on whichever thread logs, so the list is guarded by one mutex, which the readers
// take too. A test creates the capture before the code it watches and then searches the collected
// lines by text or severity.
class LogCapture final : public google::LogSink {
 public:
  struct Line {
    google::LogSeverity severity;
    std::string text;
  };
  LogCapture() { google::AddLogSink(this); }
  ~LogCapture() override { google::RemoveLogSink(this); }

  void send(google::LogSeverity severity, const char*, const char*, int, const google::LogMessageTime&,
            const char* message, size_t length) override {
    std::lock_guard lock(mutex_);
    // The text is copied by its length, because the message pointer belongs to glog.
    lines_.push_back({severity, std::string(message, length)});
  }

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Messages of that severity holding the text.
  int Count(google::LogSeverity severity, const std::string& text) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Line& line : lines_)
      if (line.severity == severity && line.text.find(text) != std::string::npos) ++count;
    return count;
  }
  bool Has(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_)
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace korvel::testing
