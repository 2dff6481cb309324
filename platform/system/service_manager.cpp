// SPDX-License-Identifier: Apache-2.0
#include "platform/system/service_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/special_folders.h"

#if defined(KORVEL_HAVE_SYSTEMD)
#include <systemd/sd-daemon.h>
#endif

namespace korvel::platform::sys {

namespace {

// Chooses the back end that carries out the service commands, and keeps the pid file by which a
// running server is found. The server holds a ServicePidFile, whose write lock, rather than the
// number in the file, proves that it lives; FindServiceProcess tests that lock through its own
// open of the file and reads the number only when the lock is held. The factories pick the back
// end from an environment variable or from the state of the machine. The notify functions report
// state to systemd and do nothing where its library is not compiled in.
constexpr const char* kPidFileName = "KorvelService.pid";

std::string PidFilePath(const std::string& runFolder) { return runFolder + "/" + kPidFileName; }

// Sets an open-file-description write lock on the whole file; false when another holds it.
bool LockWhole(int fd) {
  // Start and length stay zero, and a zero length reaches to the end of the file however it grows,
  // so the lock still covers the file after Create has emptied and rewritten it.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file description, so closing some other descriptor of
  // the same file in this process does not drop it. The call returns at once instead of waiting.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsLockedByOther(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The query places no lock: it overwrites the struct with a conflicting lock, or sets l_type to
  // F_UNLCK when there is none. A failed query counts as not locked.
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

class SystemdWithPidFileFallback final : public ServiceManager {
 public:
  SystemdWithPidFileFallback(std::unique_ptr<ServiceManager> systemd, std::unique_ptr<ServiceManager> pidFile)
      : systemd_(std::move(systemd)), pidFile_(std::move(pidFile)) {}
  std::string_view BackEndName() const override { return systemd_->BackEndName(); }
  bool IsInstalled() override { return systemd_->IsInstalled(); }
  bool Install(const std::string& programPath, std::string& error) override {
    return systemd_->Install(programPath, error);
  }
  bool Uninstall(std::string& error) override { return systemd_->Uninstall(error); }
  bool Start(std::string& error) override { return Active().Start(error); }
  bool Stop(std::string& error) override { return Active().Stop(error); }

 private:
  // Decided anew at each call, so an Install or Uninstall through this object also changes where
  // the next Start or Stop goes.
  ServiceManager& Active() { return systemd_->IsInstalled() ? *systemd_ : *pidFile_; }
  std::unique_ptr<ServiceManager> systemd_;
  std::unique_ptr<ServiceManager> pidFile_;
};

}  // namespace

std::unique_ptr<ServiceManager> MakeSystemdServiceManagerWithFallback(SystemdOptions systemd, PidFileOptions pidFile) {
  return std::make_unique<SystemdWithPidFileFallback>(MakeSystemdServiceManager(std::move(systemd)),
                                                      MakePidFileServiceManager(std::move(pidFile)));
}

std::string ServiceRunFolder() { return KorvelRunFolder(); }

std::unique_ptr<ServiceManager> MakeServiceManager() {
  const char* choice = std::getenv("KORVEL_SERVICE_MANAGER");
  std::string wanted = choice != nullptr ? choice : "";
  bool systemd = false;
  if (wanted == "systemd") {
    systemd = true;
  } else if (wanted == "pid-file") {
    systemd = false;
  } else {
    // Any other value, even "Systemd" with a capital, is treated like an unset variable and leads
    // to this detection.
    struct stat st {};
    systemd = ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
  }
  if (systemd) return MakeSystemdServiceManagerWithFallback({}, {});
  return MakePidFileServiceManager({});
}

// ---- pid file ----

std::optional<ServicePidFile> ServicePidFile::Create(const std::string& runFolder, std::string* error) {
  if (!MakeFolders(runFolder)) {
    if (error != nullptr) *error = "cannot create " + runFolder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string path = PidFilePath(runFolder);
  // No O_TRUNC here: the file may belong to a live server, whose number would be wiped before the
  // lock is tried. O_CLOEXEC keeps programs started by the server from inheriting the descriptor
  // and holding the lock after the server has ended.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!LockWhole(fd)) {
    if (error != nullptr) *error = path + " is held by another process";
    ::close(fd);
    return std::nullopt;
  }
  std::string text = std::to_string(::getpid()) + "\n";
  // Emptied before writing, because "99\n" over an older "1234\n" would leave "99\n4\n".
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    if (error != nullptr) *error = "cannot write " + path + ": " + std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  return ServicePidFile(fd, path);
}

ServicePidFile::ServicePidFile(ServicePidFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // Without this the source's destructor would close the descriptor and so drop the lock the new
  // object relies on.
  other.fd_ = -1;
}

ServicePidFile& ServicePidFile::operator=(ServicePidFile&& other) noexcept {
  // On self-assignment Release would close the very descriptor that is then taken over.
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

ServicePidFile::~ServicePidFile() { Release(); }

void ServicePidFile::Release() {
  if (fd_ < 0) return;
  // Emptied first; should that fail, readers still ignore a number whose lock is gone.
  [[maybe_unused]] int emptied = ::ftruncate(fd_, 0);
  ::close(fd_);
  fd_ = -1;
}

std::optional<pid_t> FindServiceProcess(const std::string& runFolder) {
  std::string path = PidFilePath(runFolder);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> result;
  // The lock is tested before the number is read, since a number left by a killed server may by
  // now belong to an unrelated process.
  if (IsLockedByOther(fd)) {
    char buffer[32] = {};
    // One byte stays zero as the end mark that strtol needs.
    ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n > 0) {
      char* end = nullptr;
      long value = std::strtol(buffer, &end, 10);
      // Zero and negative numbers would address process groups in kill, and 1 is the init process.
      // Signal 0 sends nothing and only tests whether the process can be signalled.
      if (end != buffer && value > 1 && ::kill(static_cast<pid_t>(value), 0) == 0) {
        result = static_cast<pid_t>(value);
      }
    }
  }
  ::close(fd);
  return result;
}

// ---- notifications ----

void NotifyServiceReady() {
#if defined(KORVEL_HAVE_SYSTEMD)
  // The 0 keeps the notification socket in the environment, so that later reports still reach
  // systemd.
  sd_notify(0, "READY=1\nSTATUS=Accepting connections");
#endif
}

void NotifyServiceStopping() {
#if defined(KORVEL_HAVE_SYSTEMD)
  sd_notify(0, "STOPPING=1");
#endif
}

void NotifyServiceStatus(std::string_view text) {
#if defined(KORVEL_HAVE_SYSTEMD)
  // The view need not end in a zero byte, so the message is built as a string first.
  std::string message = "STATUS=" + std::string(text);
  sd_notify(0, message.c_str());
#else
  (void)text;
#endif
}

}  // namespace korvel::platform::sys
