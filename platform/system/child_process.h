// SPDX-License-Identifier: Apache-2.0
#pragma once
// Starting other programs with an argument list (never a shell command line), waiting for them
// within a bound, and running one to its end with its output collected.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform::sys {

// The current environment with the given NAME=value entries in place of their namesakes.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra);

// errFd of SpawnProcess: standard error goes where standard output goes.
inline constexpr int kErrorToOutput = -2;

// Starts argv[0] (a path, or a name looked up in PATH) with the merged environment and no
// blocked signals. Standard input comes from inFd (or /dev/null when negative); standard output
// goes to outFd and standard error to errFd (by default to outFd too); a negative descriptor
// leaves the stream as it is. The process id, or -1.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int inFd,
                   int outFd, int errFd = kErrorToOutput);

// The exit status (128 + signal when a signal ended it, -1 when it cannot be waited for), or
// nothing when the process still runs after the time-out.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

// The most bytes of a program's output that RunToEnd keeps; the rest is read and dropped.
inline constexpr std::size_t kMaxCollectedOutput = 1024 * 1024;

// Runs a program to its end, feeding it input while collecting its standard output and error
// (so that neither side can block the other, whatever their sizes). The exit status, or -1 when
// it could not start or did not end within the time-out (it is killed then, and output holds
// what it wrote so far). Output beyond kMaxCollectedOutput is dropped.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             std::chrono::milliseconds timeout, std::string* output = nullptr, const std::string& input = {});

}  // namespace korvel::platform::sys
