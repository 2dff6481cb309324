// SPDX-License-Identifier: Apache-2.0
#include "platform/system/special_folders.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvel::platform::sys {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/root"); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string CommonAppDataFolder() { return EnvOr("KORVEL_COMMON_APPDATA", "/var/lib"); }

std::string ModuleFolder() {
  // Inside a shared library loaded by another program the module is the library itself.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ec;
    const auto module = std::filesystem::canonical(info.dli_fname, ec);
    if (!ec && module.extension() == ".so") return module.parent_path().string();
  }
  char path[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return FolderOf(std::string(path, static_cast<std::size_t>(length)));
}

std::string UserConfigFolder() { return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"); }

std::string UserDataFolder() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }

std::string KorvelRunFolder() {
  const char* data = std::getenv("KORVEL_COMMON_APPDATA");
  std::error_code ec;
  if ((data == nullptr || *data == '\0') && std::filesystem::is_directory("/run/korvel", ec)) return "/run/korvel";
  return CommonAppDataFolder() + "/Korvel/run";
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

}  // namespace korvel::platform::sys
