// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/sync_bench.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "addin/frame_packet.h"
#include "addin/server_connection.h"
#include "common/password.h"
#include "platform/store/message_file.h"
#include "platform/store/store.h"
#include "platform/system/child_process.h"

namespace korvel::bench {
namespace {

namespace store = platform::store;

constexpr const char* kFolder = "Bench";

// The text depends on how often the shared generator was used before, so adding or reordering
// calls changes the content of later items.
std::string Letters(std::mt19937& random, std::size_t size) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz      ";
  std::string text(size, ' ');
  // Subtracting 1 keeps the terminating null out of the draw. That leaves 26 letters and 6 spaces,
  // so 6 of 32 picks on average are blanks and the text breaks into word-like pieces.
  for (char& c : text) c = kLetters[random() % (sizeof kLetters - 1)];
  return text;
}

// Builds the bytes of one message file. The subject travels as a property and the body in its own
// field, while the item type and message class both come from kNoteItem so that they agree.
store::Bytes ItemBytes(const std::string& subject, const std::string& body) {
  store::MessageContent content;
  content.itemType = store::kNoteItem;
  content.messageClass = store::MessageClassOfType(store::kNoteItem);
  content.properties[store::kTagSubject] = subject;
  content.body = body;
  return store::EncodeMessageFile(content);
}

// One korvel-store process with its own home; its wall time and peak resident memory.
struct Measured {
  // Stays -1 until a child has been waited for; 0 is the one value that Run treats as success.
  int status = -1;
  double seconds = 0;
  double peakMiB = 0;
};

class StoreClient {
 public:
  // The empty first entry creates the home itself, which must exist before mkdir can make the
  // folders below it. Results are ignored, so a folder that is already there does no harm.
  StoreClient(std::string program, std::string home) : program_(std::move(program)), home_(std::move(home)) {
    for (const char* sub : {"", "/config", "/share", "/state", "/run"}) ::mkdir((home_ + sub).c_str(), 0700);
  }
  // Lies below the XDG_DATA_HOME that Environment() hands to the child. RunSyncBench opens the
  // same path directly for the local edits.
  std::string storePath() const { return home_ + "/share/KorvelHost/PersonalStore.db"; }

  // Blocks until the child has ended, and throws with the child's own output when it exits with a
  // nonzero status. The arguments must not be empty, because the first one names the command in
  // that error.
  Measured Run(const std::vector<std::string>& args, const std::string& input = {}) const {
    std::vector<std::string> argv{program_, "--store", storePath(), "--exact-address"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string inPath = home_ + "/stdin", logPath = home_ + "/output.txt";
    // Input goes through a file, so nothing has to feed a pipe while the child runs and the child
    // meets end of file after the last byte. Opening with "w" empties the file, so a run without
    // input does not see the previous run's text.
    if (FILE* in = std::fopen(inPath.c_str(), "w")) {
      std::fputs(input.c_str(), in);
      std::fclose(in);
    }
    const int in = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    // Truncated for each run, so an error message quotes just the run that failed.
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Taken after the files are prepared, so that their cost stays out of the measured time.
    const auto started = Clock::now();
    const pid_t pid = platform::sys::SpawnProcess(argv, Environment(), in, out);
    ::close(in);
    ::close(out);
    Measured measured;
    if (pid < 0) return measured;
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child along with its status. The total over all
    // children would carry the largest peak of earlier runs into later ones.
    if (::wait4(pid, &status, 0, &usage) == pid) {
      // Follows the shell convention for a child ended by a signal: signal 9 gives 128 + 9 = 137,
      // which cannot be mistaken for success.
      measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      measured.seconds = MillisecondsSince(started) / 1000.0;
      // A peak of 204800 kilobytes becomes 200 MiB.
      measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    }
    if (measured.status != 0) {
      std::string output;
      if (FILE* f = std::fopen(logPath.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) output.append(buffer, got);
        std::fclose(f);
      }
      throw std::runtime_error("korvel-store " + args.front() + " failed: " + output.substr(0, 2000));
    }
    return measured;
  }

 private:
  // These folders match the ones the constructor creates; a change to one list needs the same
  // change in the other.
  std::vector<std::string> Environment() const {
    return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config", "XDG_DATA_HOME=" + home_ + "/share",
            "XDG_STATE_HOME=" + home_ + "/state", "XDG_RUNTIME_DIR=" + home_ + "/run"};
  }
  std::string program_;
  std::string home_;
};

// The password is the user name followed by "-pw", stored as a hash. Owner() and the configure
// step spell out "owner-pw" and "reader-pw", so they depend on this rule.
std::int32_t AddUser(platform::db::Connection& c, const std::string& name, const std::string& fullName) {
  std::int64_t id = 0;
  if (!c.insertReturningId("insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                           {name, fullName, std::string(), common::HashPassword(name + "-pw")}, id))
    throw std::runtime_error("cannot add a user: " + c.lastError().text);
  return static_cast<std::int32_t>(id);
}

// The owner's connection, logged in.
std::unique_ptr<addin::CServerConnection> Owner(std::uint16_t port) {
  addin::ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  auto connection = std::make_unique<addin::CServerConnection>(options);
  // Connect reports success with 1 but Login with 0. The login is attempted only after the
  // connection stands.
  if (connection->Connect("127.0.0.1", port, std::chrono::seconds(5)) != 1 || connection->Login("owner", "owner-pw") != 0)
    throw std::runtime_error("the owner cannot log in");
  return connection;
}

// The label is what tells the three runs of the scenario apart; the other descriptive fields are
// the same for each of them.
ResultRow Row(const BenchServer& server, const std::string& label, const Measured& m) {
  ResultRow row;
  row.scenario = "S sync";
  row.engine = server.engineName();
  row.itemMode = ItemModeName(ItemMode::kFiles);
  row.transport = "plain";
  row.label = label;
  row.Set("seconds", m.seconds);
  row.Set("peak MiB", m.peakMiB);
  return row;
}

}  // namespace

// The steps build on each other: users and the share are written straight to the database before
// the server starts, the owner then uploads over a connection, and each sync run continues from
// the store the one before it left behind.
void RunSyncBench(const ServerSetup& setup, const SyncBenchOptions& options, Report& report) {
  BenchServer server(setup);
  std::int32_t owner = 0, reader = 0;
  {
    auto c = server.OpenDatabase();
    owner = AddUser(*c, "owner", "Bench Owner");
    reader = AddUser(*c, "reader", "Bench Reader");
    if (!c->exec("insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,1,15)", {owner, reader}))
      throw std::runtime_error("cannot share: " + c->lastError().text);
  }
  server.Start();

  // The owner's folder and its items, uploaded as the owner's add-in would.
  auto connection = Owner(server.plainPort());
  addin::NewFolderRequest request;
  request.FolderName = kFolder;
  request.Owner = owner;
  request.FolderType = store::kNoteItem;
  std::int32_t folderId = 0;
  addin::OleDate stamp = 0;
  if (connection->NewFolder(folderId, stamp, request) != 0) throw std::runtime_error("NewFolder failed");
  // A fixed seed gives the same item texts in every execution with the same options, which keeps
  // results comparable.
  std::mt19937 random(4711);
  std::vector<std::int32_t> itemIds;
  const auto filling = Clock::now();
  for (int i = 0; i < options.items; ++i) {
    addin::ItemPayload payload;
    payload.UserID = owner;
    payload.FolderID = folderId;
    payload.data = ItemBytes("item " + std::to_string(i), Letters(random, options.itemBytes));
    // Measured on the encoded message, not on itemBytes, which counts the body text alone.
    payload.dataSize = static_cast<std::int32_t>(payload.data.size());
    addin::CFramePacket frame;
    std::int32_t id = 0;
    if (!frame.SetRequest(payload) || connection->NewItem(&frame, id, stamp) != 0)
      throw std::runtime_error("NewItem failed");
    // Kept in upload order; the server-side edits later pick from the end of this list.
    itemIds.push_back(id);
  }
  // This time also covers generating and encoding the items, not just sending them.
  std::printf("server folder: %d items of %zu bytes in %.1f s\n", options.items, options.itemBytes,
              MillisecondsSince(filling) / 1000.0);

  // The process id in the name keeps benches that run at the same time out of each other's home.
  const std::string home = std::filesystem::temp_directory_path() / ("korvel-sync-bench-" + std::to_string(::getpid()));
  StoreClient client(options.storeProgram, home);
  // Writes the reader's settings before the first sync. Its measurement is dropped, so it adds no
  // row to the report.
  client.Run({"configure", "--server", "127.0.0.1", "--port", std::to_string(server.plainPort()), "--user", "reader",
              "--password-stdin"},
             "reader-pw\n");
  const std::string items = std::to_string(options.items);
  ResultRow first = Row(server, "first run, " + items + " items", client.Run({"sync"}));
  Report::Print(first);
  report.Add(first);
  // Nothing was touched since the first run, so this is the cost of finding out that there is no
  // work.
  ResultRow unchanged = Row(server, "unchanged run, " + items + " items", client.Run({"sync"}));
  Report::Print(unchanged);
  report.Add(unchanged);

  // Changes on both sides: local edits in the reader's store, the owner's edits on the server.
  {
    // The enclosing block ends the session before the next korvel-store process works on the same
    // store file.
    store::Session session;
    session.Logon(client.storePath());
    store::Store s = session.Stores().DefaultStore();
    store::Folder folder = s.RootFolder();
    // Walks down one level per name to the synchronised copy of the folder. The middle name
    // combines the full name and user name given to AddUser, so those must change together.
    for (const char* part : {"Korvel Public Folder", "Bench Owner(owner)", kFolder}) folder = folder.Folders().Item(part);
    store::ItemCollection collection = folder.Items();
    std::vector<store::Item> local = collection.Page(0, static_cast<std::size_t>(options.changedEachSide));
    for (store::Item& item : local) {
      item.SetBody(Letters(random, options.itemBytes));
      item.Save();
    }
  }
  if (connection->SetCurrentFolder(folderId) != 0) throw std::runtime_error("SetCurrentFolder failed");
  for (int i = 0; i < options.changedEachSide; ++i) {
    // Counts back from the newest upload: with 10000 items, i = 0 takes index 9999 and i = 99
    // takes index 9900. changedEachSide must therefore not exceed the number of items.
    const std::int32_t id = itemIds[itemIds.size() - 1 - static_cast<std::size_t>(i)];
    addin::ItemPayload payload;
    payload.ItemID = id;
    payload.UserID = owner;
    payload.FolderID = folderId;
    payload.data = ItemBytes("item changed " + std::to_string(i), Letters(random, options.itemBytes));
    payload.dataSize = static_cast<std::int32_t>(payload.data.size());
    addin::CFramePacket frame;
    if (!frame.SetRequest(payload) || connection->UpdateItem(id, &frame, stamp) != 0)
      throw std::runtime_error("UpdateItem failed");
  }
  // The owner is gone before the last measured run, which leaves the reader's process as this
  // scenario's one client.
  connection->Disconnect();
  const std::string changed = std::to_string(options.changedEachSide);
  ResultRow both = Row(server, changed + " + " + changed + " changed, " + items + " items", client.Run({"sync"}));
  Report::Print(both);
  report.Add(both);
  // With an error code, a failed clean-up does not throw and the rows already reported stand.
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  server.Stop();
}

}  // namespace korvel::bench
