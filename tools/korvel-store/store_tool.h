// SPDX-License-Identifier: Apache-2.0
#pragma once
// korvel-store's view of one personal store: the store file, the add-in's settings on its
// root folder and in KorvelClient.ini, the interface table, and folders named by their path
// from the store's root ("/", "/Calendar", "/Korvel Public Folder/Amy Pond(amy)/Projects").
//
// Errors: every failure that ends a command is a ToolError with a text for the person at the
// terminal and the exit status.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/server_connection.h"
#include "platform/store/store.h"

namespace korvel::tools {

inline constexpr int kExitFailed = 1;    // the operation was tried and failed
inline constexpr int kExitBadInput = 2;  // the command line, the store or a file is not usable

class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& text, int exitStatus = kExitBadInput) : std::runtime_error(text), exit_(exitStatus) {}
  int exitStatus() const { return exit_; }

 private:
  int exit_;
};

class StoreTool {
 public:
  // Opens the store file (the user's default store for an empty path). A file that does not
  // exist is made only when create is set; one that is not a store is refused.
  StoreTool(const std::string& path, bool create);
  ~StoreTool();

  platform::store::Store& store() { return *store_; }
  addin::CClientIni& ini() { return *ini_; }
  addin::CAddinConfig& config() { return *config_; }
  addin::CGIT& git() { return git_; }
  const std::string& path() const { return path_; }

  // The folder of a path; a ToolError names the first part that is missing.
  platform::store::Folder Folder(const std::string& path) const;
  std::optional<platform::store::Folder> FindFolder(const std::string& path) const;
  // The path of a folder.
  std::string PathOf(const platform::store::Folder& folder) const;
  // The item of an entry id; a ToolError when there is none.
  platform::store::Item Item(const std::string& entryId) const;

  // Connection options for this store's settings; exactAddress connects to the server's
  // address as it is written (a loopback address stays one).
  addin::ServerConnectionOptions ConnectionOptions(bool exactAddress) const;

 private:
  std::string path_;
  platform::store::Session session_;
  std::optional<platform::store::Store> store_;
  std::unique_ptr<addin::CClientIni> ini_;
  std::unique_ptr<addin::CAddinConfig> config_;
  addin::CGIT git_;
};

// "/a/b" -> {"a", "b"}; a path must begin with '/'.
std::vector<std::string> SplitFolderPath(const std::string& path);

}  // namespace korvel::tools
