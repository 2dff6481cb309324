// SPDX-License-Identifier: Apache-2.0
// The systemd back end of the service manager: one unit file and systemctl.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/child_process.h"
#include "platform/system/file_modes.h"
#include "platform/system/packaging_texts.h"
#include "platform/system/replace_file.h"
#include "platform/system/shared_files.h"
#include "platform/system/service_manager.h"

namespace korvel::platform::sys {

namespace {

// Quotes one ExecStart/Environment word for systemd: backslash, quote and specifier escaped.
std::string QuoteForUnit(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // For example, /opt/50% "x" becomes "/opt/50%% \"x\"" with the outer quotes included.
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

// A unit file is read line by line, so a line break inside a value would end its setting and start
// another one.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The account the service runs as: the configured one, $KORVEL_SERVICE_USER, or the system
// account "korvel" that the installation makes (then defaultAccount is true).
std::string ServiceUser(const std::string& configured, bool& defaultAccount) {
  defaultAccount = false;
  if (!configured.empty()) return configured;
  // A variable that is set but empty counts as unset.
  if (const char* user = std::getenv("KORVEL_SERVICE_USER"); user != nullptr && *user != '\0') return user;
  // Only this case lets Install create the account; one that was named explicitly has to exist
  // already.
  defaultAccount = true;
  return std::string(kSharedGroupName);
}

// A path systemd takes as it stands in a path list: absolute, without blanks, quotes,
// backslashes or specifiers.
bool IsPlainUnitPath(const std::string& path) {
  // The data folder goes unquoted into ReadWritePaths=, a list split at blanks, where "/srv/my
  // data" would be read as two entries.
  return !path.empty() && path.front() == '/' && path.find_first_of(" \t\r\n\"'\\%;") == std::string::npos;
}

void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contains the placeholder itself
  // cannot make the loop endless.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string ServiceUnitText(const std::string& programPath, const std::string& user, const std::string& dataFolder) {
  std::string unit(kServiceUnitTemplate);
#if defined(KORVEL_HAVE_SYSTEMD)
  // Must follow the same macro as NotifyServiceReady: with type notify systemd waits for READY=1,
  // and a build without the library never sends it, so each start would time out.
  ReplaceAll(unit, "@KORVEL_UNIT_TYPE@", "notify");
#else
  ReplaceAll(unit, "@KORVEL_UNIT_TYPE@", "simple");
#endif
  ReplaceAll(unit, "@KORVEL_SERVER_PROGRAM@", QuoteForUnit(programPath));
  ReplaceAll(unit, "@KORVEL_SERVICE_USER@", user);
  // The default data folder /var/lib/Korvel is the service's state folder; another one is
  // named to the server and made writable in the otherwise read-only file system.
  const std::string dataLines =
      dataFolder.empty()
          ? std::string("StateDirectory=Korvel\nStateDirectoryMode=2770\nReadWritePaths=/var/lib/Korvel")
          : "Environment=" + QuoteForUnit("KORVEL_COMMON_APPDATA=" + dataFolder) + "\nReadWritePaths=-" + dataFolder +
                "/Korvel";
  // For "/srv/k" these are Environment="KORVEL_COMMON_APPDATA=/srv/k" and
  // ReadWritePaths=-/srv/k/Korvel. The minus sign lets systemd carry on when that folder does not
  // exist yet.
  ReplaceAll(unit, "@KORVEL_DATA_FOLDER_LINES@", dataLines);
  return unit;
}

namespace {

// The unit file's presence is the whole test for being installed; starting, stopping and enabling
// are left to systemctl, whose exit status decides success.
class SystemdServiceManager final : public ServiceManager {
 public:
  explicit SystemdServiceManager(SystemdOptions options) : options_(std::move(options)) {}

  std::string_view BackEndName() const override { return "systemd"; }

  bool IsInstalled() override {
    std::error_code ec;
    return std::filesystem::exists(UnitPath(), ec);
  }

  // All input is checked before anything on the machine changes. Then come the account, the unit
  // that names it, the reload that makes systemd read the unit, and the enabling.
  bool Install(const std::string& programPath, std::string& error) override {
    // An existing unit is not compared with the arguments, so a new program path takes effect only
    // after an Uninstall.
    if (IsInstalled()) return true;
    if (programPath.empty() || programPath.front() != '/' || HasLineBreak(programPath)) {
      error = "the program path must be absolute: " + programPath;
      return false;
    }
    bool defaultAccount = false;
    const std::string user = ServiceUser(options_.user, defaultAccount);
    if (HasLineBreak(user) || user.find_first_of(" \t") != std::string::npos) {
      error = "invalid service user";
      return false;
    }
    const char* data = std::getenv("KORVEL_COMMON_APPDATA");
    const std::string dataFolder = data != nullptr ? data : "";
    if (!dataFolder.empty() && !IsPlainUnitPath(dataFolder)) {
      error = "the data folder must be an absolute path without blanks, quotes or %: " + dataFolder;
      return false;
    }
    // Comes before the unit is written, so that a failure here leaves IsInstalled false and
    // Install can simply be run again.
    if (defaultAccount && !MakeServiceAccount(options_.sysusers, options_.systemctlTimeout, error)) return false;
    const std::string unit = ServiceUnitText(programPath, user, dataFolder);
    if (!ReplaceFile(UnitPath(), unit, 0644, error)) return false;
    if (!Systemctl({"daemon-reload"}, error)) return false;
    return Systemctl({"enable", std::string(kServiceUnitName)}, error);
  }

  bool Uninstall(std::string& error) override {
    if (!IsInstalled()) return true;
    std::string ignored;
    // Both calls need the unit file still in place: disable reads from it which links to remove.
    // Their failures are ignored, since the service may be stopped or disabled already.
    Systemctl({"stop", std::string(kServiceUnitName)}, ignored);
    Systemctl({"disable", std::string(kServiceUnitName)}, ignored);
    std::error_code ec;
    // remove also returns false, but with no error set, when the file is already gone; that counts
    // as removed.
    if (!std::filesystem::remove(UnitPath(), ec) && ec) {
      error = "cannot remove " + UnitPath() + ": " + ec.message();
      return false;
    }
    // Lets systemd forget the unit whose file has just gone.
    return Systemctl({"daemon-reload"}, error);
  }

  bool Start(std::string& error) override { return Systemctl({"start", std::string(kServiceUnitName)}, error); }
  bool Stop(std::string& error) override { return Systemctl({"stop", std::string(kServiceUnitName)}, error); }

 private:
  std::string UnitPath() const { return options_.unitFolder + "/" + std::string(kServiceUnitName); }

  // Takes its own copy of the arguments, because the program is put in front of them.
  bool Systemctl(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), options_.systemctl);
    std::string output;
    const int status = RunToEnd(args, {}, options_.systemctlTimeout, &output);
    if (status == 0) return true;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // After the insertion args[1] is the systemctl command, so a start that fails without output
    // gives "systemctl start failed" with the default options. Otherwise the output itself,
    // without its trailing line breaks, is the reason.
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
