// The systemd back end of the service manager: one unit file and systemctl.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/child_process.h"
#include "platform/system/replace_file.h"
#include "platform/system/service_manager.h"

namespace korvel::platform::sys {

namespace {

// Quotes one ExecStart/Environment word for systemd: backslash, quote and specifier escaped.
std::string QuoteForUnit(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') {
      out += "%%";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string ServiceUser(const std::string& configured) {
  if (!configured.empty()) return configured;
  if (const char* user = std::getenv("KORVEL_SERVICE_USER"); user != nullptr && *user != '\0') return user;
  if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0' && std::string(sudo) != "root") {
    return sudo;
  }
  uid_t uid = ::geteuid();
  if (uid != 0) {
    if (struct passwd* pw = ::getpwuid(uid); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  }
  return "korvel";
}

class SystemdServiceManager final : public ServiceManager {
 public:
  explicit SystemdServiceManager(SystemdOptions options) : options_(std::move(options)) {}

  std::string_view BackEndName() const override { return "systemd"; }

  bool IsInstalled() override {
    std::error_code ec;
    return std::filesystem::exists(UnitPath(), ec);
  }

  bool Install(const std::string& programPath, std::string& error) override {
    if (IsInstalled()) return true;
    if (programPath.empty() || programPath.front() != '/' || HasLineBreak(programPath)) {
      error = "the program path must be absolute: " + programPath;
      return false;
    }
    std::string user = ServiceUser(options_.user);
    if (HasLineBreak(user)) {
      error = "invalid service user";
      return false;
    }
    std::string unit;
    unit += "[Unit]\n";
    unit += "Description=KorvelService\n";
    unit += "After=network-online.target\n";
    unit += "Wants=network-online.target\n\n";
    unit += "[Service]\n";
#if defined(KORVEL_HAVE_SYSTEMD)
    unit += "Type=notify\n";
#else
    unit += "Type=simple\n";
#endif
    unit += "ExecStart=" + QuoteForUnit(programPath) + "\n";
    unit += "User=" + user + "\n";
    const char* data = std::getenv("KORVEL_COMMON_APPDATA");
    if (data != nullptr && *data != '\0' && !HasLineBreak(data)) {
      unit += "Environment=" + QuoteForUnit(std::string("KORVEL_COMMON_APPDATA=") + data) + "\n";
    } else {
      // The default data folder /var/lib/Korvel, owned by the service's account.
      unit += "StateDirectory=Korvel\n";
    }
    unit += "TimeoutStopSec=15\n";
    unit += "NoNewPrivileges=yes\n\n";
    unit += "[Install]\n";
    unit += "WantedBy=multi-user.target\n";

    if (!ReplaceFile(UnitPath(), unit, 0644, error)) return false;
    if (!Systemctl({"daemon-reload"}, error)) return false;
    return Systemctl({"enable", std::string(kServiceUnitName)}, error);
  }

  bool Uninstall(std::string& error) override {
    if (!IsInstalled()) return true;
    std::string ignored;
    Systemctl({"stop", std::string(kServiceUnitName)}, ignored);
    Systemctl({"disable", std::string(kServiceUnitName)}, ignored);
    std::error_code ec;
    if (!std::filesystem::remove(UnitPath(), ec) && ec) {
      error = "cannot remove " + UnitPath() + ": " + ec.message();
      return false;
    }
    return Systemctl({"daemon-reload"}, error);
  }

  bool Start(std::string& error) override { return Systemctl({"start", std::string(kServiceUnitName)}, error); }
  bool Stop(std::string& error) override { return Systemctl({"stop", std::string(kServiceUnitName)}, error); }

 private:
  std::string UnitPath() const { return options_.unitFolder + "/" + std::string(kServiceUnitName); }

  bool Systemctl(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), options_.systemctl);
    std::string output;
    const int status = RunToEnd(args, {}, options_.systemctlTimeout, &output);
    if (status == 0) return true;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    error = output.empty() ? options_.systemctl + " " + args[1] + " failed" : output;
    return false;
  }

  SystemdOptions options_;
};

}  // namespace

std::unique_ptr<ServiceManager> MakeSystemdServiceManager(SystemdOptions options) {
  return std::make_unique<SystemdServiceManager>(std::move(options));
}

}  // namespace korvel::platform::sys
