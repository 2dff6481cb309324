// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "common/protocol/line_codec.h"
#include "common/settings/profile_file.h"
#include "platform/database/connection.h"
#include "platform/net/listener.h"
#include "platform/net/tls.h"
#include "platform/system/child_process.h"

namespace korvel::testing {

namespace {

// Lets tests run the real server program and talk to it over loopback. A ServerConfig fills a
// temporary data folder with the setup program and edits its database and settings file, a
// ServerProcess starts the server on that folder and follows it to its exit, and a ProtocolClient
// exchanges lines with it. Ports are stored before the server is started, WaitUntilListening comes
// before the first client, and the configuration must outlive the process that uses its folder.
// Set-up steps throw when they fail, while client calls answer with null, false, nothing or an
// empty string.
constexpr milliseconds kPollStep{20};

}  // namespace

namespace {

// Test programs run in parallel and each hands its ports to a server that binds them later, so a
// free port can be picked twice. A port is handed out only while this process holds the lock of
// its reservation file, for the rest of the process's life; the kernel drops the lock when the
// process ends.
bool ReservePort(std::uint16_t port) {
  // Set up once per process. The result of mkdir is ignored because another test program may have
  // made the folder already; a real failure shows when the file is opened.
  static const std::string folder = [] {
    std::string path = "/tmp/korvel-test-ports";
    ::mkdir(path.c_str(), 01777);
    return path;
  }();
  const std::string file = folder + "/" + std::to_string(port);
  // O_CLOEXEC matters for the lock: a server started later would otherwise inherit the descriptor
  // and keep the port reserved after this process has ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // without the folder, fall back to the bind test alone
  // LOCK_NB gives up at once instead of waiting for the other holder. The lock belongs to this one
  // open call, so a second try for the same port within this process is refused too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and locked, until the process ends
}

}  // namespace

std::uint16_t FreePort() {
  // Below the range the system hands out to outgoing connections: a port picked there cannot
  // become the local port of another test's client before the server listens on it.
  int low = 32768;
  {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // Reads the first of the file's two numbers, the lower end of the range; if the file cannot be
    // opened, 32768 stays in place.
    range >> low;
  }
  // Process id and clock both go into the seed, so programs started at the same moment still draw
  // different ports.
  static std::mt19937 random(static_cast<unsigned>(::getpid()) * 2654435761u ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  platform::net::SocketError error;
  constexpr int kFirst = 10000;
  // Picks at random only if more than 1000 ports lie between 10000 and the system's range. With
  // low at 32768 the choice is 10000 to 32767; with low at 1024 this part is skipped.
  if (low - 1 > kFirst + 1000) {
    std::uniform_int_distribution<int> pick(kFirst, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto port = static_cast<std::uint16_t>(pick(random));
      // The reservation keeps other test programs away, and the listen shows that no other program
      // has the port. The listener is a temporary that closes at once, leaving the port free for
      // the server.
      if (ReservePort(port) && platform::net::Listener::Listen("127.0.0.1", port, 1, error)) return port;
    }
  }
  // The last resort: port 0 lets the kernel choose, without a reservation.
  auto listener = platform::net::Listener::Listen("127.0.0.1", 0, 1, error);
  if (!listener) throw std::runtime_error("no free port: " + error.text);
  return listener->port();
}

ServerConfig::ServerConfig() {
  std::string output;
  // The setup program reads the administrator's password, "secret", from its standard input and
  // has 60 seconds to finish.
  int status = RunToEnd({KORVEL_SETUP_PROGRAM, "--data-folder", folder_.path(), "--admin-password-stdin"}, {},
                        milliseconds(60000), &output, "secret\n");
  if (status != 0) throw std::runtime_error("korvel-setup failed: " + output);
}

// Writes straight into the database file. The ports are 64-bit, so a value outside the TCP range,
// such as 70000, reaches the column unchanged.
void ServerConfig::SetListen(int useSsl, std::int64_t port, std::int64_t sslPort) {
  platform::db::ConnectionSettings settings;
  settings.databaseType = platform::db::kDatabaseTypeSqlite;
  settings.database = databaseFile();
  platform::db::Error error;
  auto connection = platform::db::Open(settings, &error);
  if (!connection) throw std::runtime_error("cannot open the database: " + error.text);
  if (!connection->exec("UPDATE Settings SET UseSSL=?, Port=?, SSLPort=?",
                        {platform::db::Value(useSsl), platform::db::Value(static_cast<long long>(port)),
                         platform::db::Value(static_cast<long long>(sslPort))})) {
    throw std::runtime_error("cannot set the ports: " + connection->lastError().text);
  }
}

// Stores both ports whatever useSsl says and returns the plain one first. Reserved picks differ
// anyway, but the kernel's choice in FreePort is not reserved and could come twice, hence the
// comparison.
std::pair<std::uint16_t, std::uint16_t> ServerConfig::UseFreePorts(int useSsl) {
  std::uint16_t plain = FreePort();
  std::uint16_t secure = FreePort();
  while (secure == plain) secure = FreePort();
  SetListen(useSsl, plain, secure);
  return {plain, secure};
}

void ServerConfig::SetIni(const std::string& section, const std::string& key, const std::string& value) {
  std::string error;
  if (!common::ProfileFile::Update(
          iniFile(), [&](common::ProfileFile& f) { f.Set(section, key, value); }, &error)) {
    throw std::runtime_error("cannot write the settings file: " + error);
  }
}

std::string ServerConfig::ServerLog() const { return ReadWholeFile(serverLogFile()); }
// Counts from the start of the log at each look, so waiting for a second occurrence needs a count
// of 2, not another call with 1. The text must not be empty, since the search advances by its
// length.
bool ServerConfig::WaitForLog(const std::string& text, int count, milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string log = ServerLog();
    int found = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++found;
    if (found >= count) return true;
    // Tested after the log was read, so even a timeout of zero gives one full look.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

std::string ServerConfig::EventLog() const { return ReadWholeFile(eventLogFile()); }
std::string ServerConfig::Stderr() const { return ReadWholeFile(stderrFile()); }

std::vector<std::string> ServerConfig::Environment() const {
  return {"KORVEL_COMMON_APPDATA=" + dataFolder(), "KORVEL_SERVICE_MANAGER=pid-file",
          "KORVEL_EVENT_LOG_FILE=" + eventLogFile()};
}

ServerProcess::ServerProcess(const ServerConfig& config, std::vector<std::string> args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back(KORVEL_SERVER_PROGRAM);
  for (std::string& arg : args) argv.push_back(std::move(arg));
  // Opened for appending, so a second server started on the same configuration adds to the earlier
  // output instead of erasing it.
  int out = ::open(config.stderrFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = platform::sys::SpawnProcess(argv, config.Environment(), -1, out);
  if (out >= 0) ::close(out);
  if (pid_ < 0) throw std::runtime_error("cannot start KorvelServer");
}

ServerProcess::~ServerProcess() {
  // A stored status means the child has been collected and its id may already belong to another
  // process, so the signal is sent only without one. The wait afterwards collects the killed
  // child.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    platform::sys::WaitForExit(pid_, milliseconds(5000));
  }
}

bool ServerProcess::Running() {
  if (status_) return false;
  // A zero timeout merely asks. The answer is stored because a child's exit status can be
  // collected only once; WaitExit and the destructor rely on it.
  status_ = platform::sys::WaitForExit(pid_, milliseconds(0));
  return !status_;
}

bool ServerProcess::WaitUntilListening(std::uint16_t port, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Ends the wait early when the server has already exited, for instance because it could not
    // start.
    if (!Running()) return false;
    platform::net::SocketError error;
    // Connects without TLS even to the secure port, as an accepted TCP connection is proof enough.
    // The server therefore sees a short connection that sends nothing.
    if (platform::net::Connect("127.0.0.1", port, milliseconds(500), nullptr, error)) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

void ServerProcess::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

// An empty result means the server is still running after the timeout, and the call may be
// repeated.
std::optional<int> ServerProcess::WaitExit(milliseconds timeout) {
  if (!status_) status_ = platform::sys::WaitForExit(pid_, timeout);
  return status_;
}

std::unique_ptr<ProtocolClient> ProtocolClient::Connect(std::uint16_t port, const std::string& certificateFile,
                                                        std::string* errorText) {
  platform::net::SocketError error;
  platform::net::TlsClientSettings tls;
  // An empty file name means a plain connection. Otherwise the client pins the SHA-256 of the
  // given certificate, which the server has to present.
  if (!certificateFile.empty()) tls.pinnedSha256 = platform::net::CertificateFileSha256(certificateFile);
  auto stream =
      platform::net::Connect("127.0.0.1", port, milliseconds(5000), certificateFile.empty() ? nullptr : &tls, error);
  if (!stream) {
    if (errorText != nullptr) *errorText = error.text;
    return nullptr;
  }
  auto client = std::make_unique<ProtocolClient>();
  client->stream_ = std::move(stream);
  return client;
}

std::unique_ptr<ProtocolClient> ProtocolClient::ConnectFrom(const std::string& sourceAddress, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  if (::inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr) != 1 ||
      ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto client = std::make_unique<ProtocolClient>();
  client->stream_ = std::make_unique<platform::net::Stream>(fd);
  return client;
}

bool ProtocolClient::Send(const std::string& text) { return common::SendLine(*stream_, text); }

// A timeout, a closed connection and a line that could not be read all give nullopt. The timeout
// stays set on the stream after the call.
std::optional<std::string> ProtocolClient::Receive(milliseconds timeout) {
  stream_->setReadTimeout(timeout);
  std::string line;
  if (common::ReceiveLine(*stream_, line) != common::ReceiveStatus::kLine) return std::nullopt;
  return line;
}

// An empty result may mean a failed send, no answer, or an answer that is an empty line; use Send
// and Receive where the difference matters.
std::string ProtocolClient::Command(const std::string& text) {
  if (!Send(text)) return {};
  return Receive().value_or(std::string());
}

// Sends the bytes as they are, without the line framing that Send applies.
bool ProtocolClient::WriteBytes(const std::string& bytes) { return stream_->writeAll(bytes.data(), bytes.size()); }

bool ProtocolClient::WaitClosed(milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Short reads of 200 ms bring the loop back to its deadline check while the peer stays silent.
  stream_->setReadTimeout(milliseconds(200));
  char byte;
  while (std::chrono::steady_clock::now() < deadline) {
    // Data that still arrives is thrown away, since only the end of the connection counts here.
    if (stream_->read(&byte, 1) > 0) continue;
    if (platform::net::IsConnectionGone(stream_->lastError())) return true;
    // A read timeout is the one error that keeps the loop going. A result of false therefore means
    // that the time ran out with the connection still open.
    if (stream_->lastError().kind != platform::net::NetErrorKind::kTimeOut) return true;
  }
  return false;
}

}  // namespace korvel::testing
