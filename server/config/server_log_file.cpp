// SPDX-License-Identifier: Apache-2.0
#include "server/config/server_log_file.h"

#include "common/paths.h"
#include "platform/system/named_object.h"
#include "platform/system/special_folders.h"

namespace korvel::server {

// Puts a cached switch in front of every log line. The constructor fixes the path and takes the
// switch from the settings file; Write then asks TestSignal, which reads the settings again only
// while the named object is held. The path and the open file belong to writer_.
ServerLogFile& ServerLogFile::Instance() {
  static ServerLogFile* log = new ServerLogFile();  // lives until exit; the file closes with the process
  return *log;
}

ServerLogFile::ServerLogFile() {
  const std::string korvel = common::GetKorvelFolder();
  const std::string folder = korvel.empty() ? std::string() : korvel + "/Log";
  const std::string path = folder + "/KorvelServer.log";
  // An existing log proves its folder, so folders are made only when the file is missing.
  if (!folder.empty() && !common::FileExists(path)) platform::sys::MakeFolders(folder);
  SetPath(path);
  enabled_ = ini_.GetServerLog() != 0;
}

void ServerLogFile::SetPath(const std::string& path) { writer_.SetPath(path); }

bool ServerLogFile::Open() { return writer_.Open(); }

void ServerLogFile::Close() { writer_.Close(); }

bool ServerLogFile::TestSignal() {
  if (platform::sys::NamedObject::Probe(platform::sys::kServerLogObject) == platform::sys::NamedObjectState::Held) {
    enabled_ = ini_.GetServerLog() != 0;
  }
  return enabled_;
}

void ServerLogFile::Write(std::string_view text) {
  if (!TestSignal()) {
    // Switching off also releases the file.
    writer_.Close();
    return;
  }
  writer_.Write(text);
}

}  // namespace korvel::server
