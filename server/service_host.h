// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's entry and the service host: the -i -u -q -r switches, --help and --version,
// the service's main routine and its control handler (SIGTERM and SIGINT ask it to stop;
// SIGHUP reopens the log file, after the log has been rotated).
#include <string>
#include <string_view>

namespace korvel::server {

enum class ServiceSwitch { kNone, kInstall, kUninstall, kQuit, kRun };

// "-i" "/i" install, "-u" uninstall, "-q" quit, "-r" run, either case; anything else kNone.
ServiceSwitch ParseServiceSwitch(std::string_view text);

// The usage text of the program's arguments.
std::string ServerUsageText();

// No argument runs the service; one switch runs its step; --help and --version print and end
// with 0; anything else prints the usage to standard error and ends with 2. Otherwise the
// process's exit status: 0 when the switch's step was done or the service ran and stopped on
// request, non-zero when a step or the start failed.
int ServerMain(int argc, char** argv);
int HandleServiceSwitch();

// Service manager steps, each 1 done, 0 failed (the reason goes to the event log and stderr).
int InstallServerService(const std::string& programPath);
int UninstallServerService();
int StopServerService();
int StartServerService();

// Runs the service in the calling thread until it stops; returns the exit status.
int ServiceMain();

// Control codes and states of the service.
inline constexpr int kControlStop = 1;
inline constexpr int kControlPause = 2;
inline constexpr int kControlContinue = 3;
inline constexpr int kControlInterrogate = 4;
inline constexpr int kControlShutdown = 5;

enum class ServiceState { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4, kPaused = 7 };

void ServiceCtrlHandler(int control);
ServiceState CurrentServiceState();
// Called by the start-up once the listeners accept connections.
void ReportServiceRunning();

}  // namespace korvel::server
