// SPDX-License-Identifier: Apache-2.0
#include "tests/robustness/robustness_support.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/password.h"
#include "common/protocol/command_forms.h"
#include "common/protocol/frame_packet.h"
#include "common/protocol/frame_reader.h"
#include "common/protocol/line_codec.h"
#include "common/settings/server_ini_file.h"
#include "common/time_text.h"
#include "platform/database/connection.h"

namespace korvel::testing {

namespace {

using namespace std::chrono_literals;

// Turns a failed statement into an exception with the SQL and the connection's error text, so the
// preparation stops at the first failure and PrepareServerData needs no check after each call.
void Exec(platform::db::Connection& c, std::string_view sql, const platform::db::Params& params) {
  if (!c.exec(sql, params)) throw std::runtime_error(std::string(sql) + ": " + c.lastError().text);
}

// Same contract as Exec, but hands back the new row's ID, narrowed to the 32 bits that
// PreparedData and the upload header use.
std::int32_t Insert(platform::db::Connection& c, std::string_view sql, const platform::db::Params& params) {
  std::int64_t id = 0;
  if (!c.insertReturningId(sql, params, id)) throw std::runtime_error(std::string(sql) + ": " + c.lastError().text);
  return static_cast<std::int32_t>(id);
}


}  // namespace

PreparedData PrepareServerData(ServerConfig& config, bool itemsInDatabase,
                               const platform::db::ConnectionSettings* postgres) {
  platform::db::ConnectionSettings database;
  database.databaseType = platform::db::kDatabaseTypeSqlite;
  database.database = config.databaseFile();
  // Without this branch the settings above stand: the SQLite file that the configuration already
  // names.
  if (itemsInDatabase || postgres != nullptr) {
    // A second database; the ports and the admin password follow below.
    CommonAppDataScope scope(config.dataFolder());
    if (postgres != nullptr) {
      database = *postgres;
    } else {
      database.database = config.korvelFolder() + "/Data/InDatabase.db";
      database.loginMode = 0;
    }
    // Both calls on ini must stay inside this block, where scope is alive.
    common::ServerIniFile ini;
    if (ini.WriteDatabaseSettings(database.databaseType, 1, itemsInDatabase ? 1 : 0,
                                  config.korvelFolder() + "/Data/Items/", database.database, database.loginMode,
                                  database.server, database.user, database.password) != 0) {
      throw std::runtime_error("cannot create the database: " + ini.TakeErrorText());
    }
    ini.SetServerLog(1);  // as korvel-setup leaves it
  }
  platform::db::Error error;
  auto c = platform::db::Open(database, &error);
  if (!c) throw std::runtime_error("cannot open the database: " + error.text);
  // The tests log in as admin with "secret". A database made above is recognised by its name
  // differing from the default file, and only there is the password set.
  if (database.database != config.databaseFile()) {
    Exec(*c, "UPDATE Users SET strPassword=? WHERE UserName=?", {common::HashPassword("secret"), "admin"});
  }
  PreparedData data;
  platform::db::Result rows;
  // A query that matches nothing still succeeds, so the empty result needs its own check before
  // row 0 is read.
  if (!c->query("select ID from Users where UserName=?", {"admin"}, rows) || rows.empty()) {
    throw std::runtime_error("no admin user");
  }
  data.adminId = static_cast<std::int32_t>(rows.at(0, "ID").asInt());
  data.checkerId = Insert(*c, "insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                          {kCheckUser, "Check User", "", common::HashPassword(kCheckPassword)});
  data.folderId = Insert(*c,
                         "insert into Folders(FolderName,FolderType,FolderTypeEx,Description,ShowItemCount,SaveAsRivader,"
                         "Parent,UserID,SystemFolder,InheritParentAccess,LastItemUpdate) values(?,0,0,'',0,0,0,?,0,0,?)",
                         {"Robustness", data.adminId, common::MakeTimeStamp()});
  data.plainPort = FreePort();
  // Draws again until the two differ, since one server cannot listen for plain and TLS connections
  // on the same port.
  do data.tlsPort = FreePort();
  while (data.tlsPort == data.plainPort);
  Exec(*c, "UPDATE Settings SET UseSSL=2, Port=?, SSLPort=?", {data.plainPort, data.tlsPort});
  // Admin gets a Routing row as well, although the folder's UserID already names that account.
  for (std::int32_t user : {data.adminId, data.checkerId}) {
    Exec(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,15)",
         {user, data.folderId});
  }
  return data;
}

// The header text carries the data size as a signed 32-bit number, so data must stay below 2 GiB.
// The result is a copy, which outlives the local frame.
std::string UploadFrame(std::int32_t userId, std::int32_t folderId, const std::string& data) {
  common::CFramePacket frame;
  frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(userId, folderId, static_cast<std::int32_t>(data.size())));
  frame.TextToBytes();
  frame.SetData(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const auto& bytes = frame.Serialize();
  return std::string(bytes.begin(), bytes.end());
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // A xorshift generator that starts at 0 yields nothing but zeros; the added 1 keeps seed 0 away
  // from that. Seed 0 starts at x = 1, which the three shifts turn into 0x42021, so the first byte
  // is 0x21.
  std::uint32_t x = seed * 2654435761u + 1u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

// Only the reply NO 03 is tried again; any other refusal returns at once. With 100 attempts and 50
// ms after each, the pauses add up to 5 seconds at most. lastReply is overwritten on each attempt,
// so after a failure it holds the final answer.
bool LoginWithRetry(ProtocolClient& client, const std::string& user, const std::string& password,
                    std::string* lastReply) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string reply = client.Command(common::protocol::FormatLoginCommand(user, password));
    if (lastReply != nullptr) *lastReply = reply;
    if (reply.rfind("OK ", 0) == 0) return true;
    if (reply != "NO\x03") return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Uses Send and not Command, because the answer is a binary frame and not a line. data is assigned
// only after the frame has parsed, so it keeps its old content when the result is false. The 10
// second read timeout is not put back afterwards.
bool DownloadItem(ProtocolClient& client, std::int32_t itemId, std::string& data) {
  if (!client.Send(common::protocol::FormatCommand("GetItem", {itemId}))) return false;
  client.stream().setReadTimeout(10000ms);
  common::ReceivedFrame received;
  if (common::ReadFrame(client.stream(), received) != common::FrameReadStatus::kOk) return false;
  common::CFramePacket frame;
  if (!frame.Parse(received.totalLength, received.rest.data(), received.rest.size(),
                   common::FrameHeaderKind::kDownload)) {
    return false;
  }
  data.assign(frame.ReceivedData().begin(), frame.ReceivedData().end());
  return true;
}

std::string NormalSession(std::uint16_t port, const PreparedData& data, bool folderListed) {
  std::string error;
  auto client = ProtocolClient::Connect(port, {}, &error);
  if (!client) return "connect: " + error;
  const std::string version = client->Command("Version");
  if (version.rfind("Version ", 0) != 0) return "Version got \"" + version + "\"";
  if (!LoginWithRetry(*client, kCheckUser, kCheckPassword)) return "Login refused";
  if (client->Command("GetListFolders") != "OK\x01") return "GetListFolders did not start a list";
  bool found = false;
  // The list is read to its end mark even once the folder is found, so a list that breaks off is
  // still reported. The bound of 1000 lines stops a list without end. Whole lines are compared, so
  // folder 7 is not taken for folder 70.
  for (int n = 0; n < 1000; ++n) {
    auto line = client->Receive();
    if (!line) return "GetListFolders list ended early";
    if (*line == "OK\x02") return found || !folderListed ? std::string() : "the prepared folder is missing from the list";
    if (*line == "ID\x01" + std::to_string(data.folderId)) found = true;
  }
  return "GetListFolders list does not end";
}

}  // namespace korvel::testing
