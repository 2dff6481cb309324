// SPDX-License-Identifier: Apache-2.0
#pragma once
// The service manager behind the server's -i -u -q -r switches. Two back ends:
// - systemd, where /run/systemd/system exists: a unit file KorvelService.service whose ExecStart
//   is the program's absolute path without a switch, run as the system account "korvel";
// - a pid-file back end elsewhere (containers, CI): -i/-u write or remove a registration file,
//   -r starts the server detached, -q sends SIGTERM to the process that holds the service's pid
//   file and waits for it to end.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::platform::sys {

inline constexpr std::string_view kServiceUnitName = "KorvelService.service";

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // "systemd" or "pid-file".
  virtual std::string_view BackEndName() const = 0;
  virtual bool IsInstalled() = 0;
  // Each step returns true when done; on failure error holds a readable reason.
  // Install does nothing when the service is registered already.
  virtual bool Install(const std::string& programPath, std::string& error) = 0;
  // Does nothing when the service is not registered; otherwise stops it (result not checked)
  // and removes the registration.
  virtual bool Uninstall(std::string& error) = 0;
  virtual bool Start(std::string& error) = 0;
  virtual bool Stop(std::string& error) = 0;
};

struct SystemdOptions {
  std::string unitFolder = "/etc/systemd/system";
  std::string systemctl = "systemctl";
  // Account the service runs as, which must exist; empty: $KORVEL_SERVICE_USER, else the system
  // account "korvel", which Install makes (with its group) when it is missing.
  std::string user;
  // Longest wait for one systemctl call (a start waits for the service's readiness).
  std::chrono::milliseconds systemctlTimeout{std::chrono::seconds(120)};
  std::string sysusers = "systemd-sysusers";
};
// The unit of the service: the program's absolute path, the account, and the data folder
// (empty: the default /var/lib/Korvel).
std::string ServiceUnitText(const std::string& programPath, const std::string& user, const std::string& dataFolder);
std::unique_ptr<ServiceManager> MakeSystemdServiceManager(SystemdOptions options);

struct PidFileOptions {
  // Folder of the registration and pid files; empty: <common data>/Korvel/run.
  std::string runFolder;
  // How long -r waits for the started server to hold its pid file and -q for it to end.
  std::chrono::milliseconds wait{10000};
};
std::unique_ptr<ServiceManager> MakePidFileServiceManager(PidFileOptions options);

// The systemd back end whose Start and Stop fall back to the pid-file back end while the unit
// is not installed (a server started by hand on a machine that runs systemd).
std::unique_ptr<ServiceManager> MakeSystemdServiceManagerWithFallback(SystemdOptions systemd, PidFileOptions pidFile);

// The systemd back end (with that fallback) when /run/systemd/system exists, else the
// pid-file back end. $KORVEL_SERVICE_MANAGER ("systemd" or "pid-file") chooses explicitly.
std::unique_ptr<ServiceManager> MakeServiceManager();

// The run folder of the named objects (KorvelRunFolder).
std::string ServiceRunFolder();

// The running server's pid file (KorvelService.pid in the run folder), locked for as long as the
// object lives, so that "-q" of the pid-file back end finds the process to stop.
class ServicePidFile {
 public:
  static std::optional<ServicePidFile> Create(const std::string& runFolder, std::string* error);
  ServicePidFile(ServicePidFile&& other) noexcept;
  ServicePidFile& operator=(ServicePidFile&& other) noexcept;
  ServicePidFile(const ServicePidFile&) = delete;
  ServicePidFile& operator=(const ServicePidFile&) = delete;
  ~ServicePidFile();
  void Release();

 private:
  explicit ServicePidFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Pid of the live holder of the pid file in the run folder; nullopt when none holds it.
std::optional<pid_t> FindServiceProcess(const std::string& runFolder);

// Readiness and state reports to the service manager (sd_notify where it is available; no-ops
// otherwise).
void NotifyServiceReady();
void NotifyServiceStopping();
void NotifyServiceStatus(std::string_view text);

}  // namespace korvel::platform::sys
