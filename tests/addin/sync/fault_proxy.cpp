// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/sync/fault_proxy.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/protocol/frame_packet.h"
#include "common/protocol/frame_reader.h"

namespace korvel::addin::testing {
namespace {

namespace net = platform::net;
// The accept loop waits for this connection itself, so no other client is taken up meanwhile.
constexpr std::chrono::seconds kConnectTimeout{5};

}  // namespace

// Shared by links_ and the two threads of the connection. Entries are not removed from links_
// while the proxy lives, so the streams stay valid for CloseLinksOfGoneClients and the destructor
// after the threads have ended.
struct FaultProxy::Link {
  std::unique_ptr<net::Stream> client;
  std::unique_ptr<net::Stream> server;
  std::mutex mutex;                 // guards cutArmed and cutLeft
  bool cutArmed = false;
  std::size_t cutLeft = 0;

  // Shuts the streams down without destroying them, which ends a read the other thread is blocked
  // in. It may run several times for one link, as both threads call it on their way out and the
  // destructor does too.
  void ShutBoth() {
    client->shutdown();
    server->shutdown();
  }
};

// Port 0 lets the system pick a free port, which port() then reports. The thread starts last,
// because AcceptLoop uses the listener at once.
FaultProxy::FaultProxy(std::uint16_t serverPort) : serverPort_(serverPort) {
  net::SocketError error;
  listener_ = net::Listener::Listen("127.0.0.1", 0, 16, error);
  if (!listener_) throw std::runtime_error("proxy listen failed: " + error.text);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The accept thread is joined first, so that no link or thread can be added afterwards. The
// connection threads are joined outside the lock, because TakeRule needs mutex_ and joining while
// holding it could deadlock.
FaultProxy::~FaultProxy() {
  stopping_ = true;
  listener_->stop();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& link : links_) link->ShutBoth();
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
}

void FaultProxy::Refuse(const std::string& prefix, const std::string& replyLine, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({prefix, true, replyLine, 0, {}, {}, times});
}

void FaultProxy::CutReply(const std::string& prefix, std::size_t bytes, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({prefix, false, {}, bytes, {}, {}, times});
}

void FaultProxy::Before(const std::string& prefix, std::function<void()> action, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({prefix, false, {}, 0, std::move(action), {}, times});
}

void FaultProxy::Delay(const std::string& prefix, std::chrono::milliseconds delay, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({prefix, false, {}, 0, {}, delay, times});
}

// Shuts only the server side; the connection's own threads then notice it and finish the rest.
void FaultProxy::CloseLinksOfGoneClients() {
  std::lock_guard lock(mutex_);
  for (auto& link : links_) {
    if (link->client->peerClosed()) link->server->shutdown();
  }
}

std::vector<std::string> FaultProxy::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// Matches a whole word: "NewFolder" counts a line that ends there or goes on with a space or \x01,
// but not "NewFolders". The size test comes first, so the index stays inside the line.
int FaultProxy::Count(const std::string& word) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(commands_.begin(), commands_.end(), [&](const std::string& line) {
    return line.compare(0, word.size(), word) == 0 &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\x01');
  }));
}

void FaultProxy::ClearCommands() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

// Records the line whether or not a rule fits. The oldest fitting rule wins and is copied out,
// since it may be erased here: with times 2 the first match leaves 1, the second removes it. The
// caller acts on the copy without mutex_, so an action may call the proxy's methods.
bool FaultProxy::TakeRule(const std::string& line, Rule& rule) {
  std::lock_guard lock(mutex_);
  commands_.push_back(line);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (line.compare(0, it->prefix.size(), it->prefix) != 0) continue;
    rule = *it;
    if (--it->times <= 0) rules_.erase(it);
    return true;
  }
  return false;
}

void FaultProxy::AcceptLoop() {
  while (!stopping_) {
    net::SocketError error;
    std::unique_ptr<net::Stream> client = listener_->accept(error);
    if (!client) return;
    // A client that closed a connection before it made this one has that connection's server
    // side closed first, as it would be without the proxy between them.
    CloseLinksOfGoneClients();
    std::unique_ptr<net::Stream> server = net::Connect("127.0.0.1", serverPort_, kConnectTimeout, nullptr, error);
    if (!server) {
      client->close();
      continue;
    }
    auto link = std::make_shared<Link>();
    link->client = std::move(client);
    link->server = std::move(server);
    // Held for both lists, so the link and its two threads are registered together.
    std::lock_guard lock(mutex_);
    links_.push_back(link);
    threads_.emplace_back([this, link] { ClientToServer(link); });
    threads_.emplace_back([this, link] { ServerToClient(link); });
  }
}

void FaultProxy::ClientToServer(std::shared_ptr<Link> link) {
  for (;;) {
    std::uint8_t first = 0;
    if (link->client->read(&first, 1) != 1) break;
    if (first == common::kFrameMarker) {
      // An item frame (a command line never begins with its marker): passed on whole.
      std::uint8_t length[4];
      if (link->client->readExact(length, 4) != 4) break;
      // Little-endian: the bytes 2C 01 00 00 give 300. The value counts the whole frame with its
      // head, so the range check must precede the subtraction below, which would wrap for a
      // smaller value.
      const std::uint32_t total = static_cast<std::uint32_t>(length[0]) | length[1] << 8 | length[2] << 16 |
                                  static_cast<std::uint32_t>(length[3]) << 24;
      if (total < common::kFrameHeadSize || total > common::kDefaultMaxFrameBytes) break;
      std::string bytes(1, static_cast<char>(first));
      bytes.append(reinterpret_cast<const char*>(length), 4);
      std::string rest(total - common::kFrameHeadSize, '\0');
      if (link->client->readExact(rest.data(), rest.size()) != rest.size()) break;
      bytes += rest;
      if (!link->server->writeAll(bytes.data(), bytes.size())) break;
      continue;
    }
    std::string line;
    // A newline as first byte is already a complete empty line; reading on would swallow the next
    // command.
    if (first != '\n') {
      if (link->client->readLine(line) != net::ReadLineResult::kLine) break;
      line.insert(line.begin(), static_cast<char>(first));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Rule rule;
    if (TakeRule(line, rule)) {
      if (rule.refuse) {
        if (!link->client->writeLine(rule.reply)) break;
        continue;
      }
      // A rule that neither refuses nor carries an action or a positive delay is taken as a cut.
      if (rule.before) {
        rule.before();
      } else if (rule.delay.count() > 0) {
        std::this_thread::sleep_for(rule.delay);
      } else {
        // Armed before the command is forwarded, so the reply cannot slip past the other thread
        // uncounted.
        std::lock_guard lock(link->mutex);
        link->cutArmed = true;
        link->cutLeft = rule.cutAfter;
      }
    }
    if (!link->server->writeLine(line)) break;
  }
  link->ShutBoth();
}

void FaultProxy::ServerToClient(std::shared_ptr<Link> link) {
  char buffer[65536];
  for (;;) {
    const std::size_t got = link->server->read(buffer, sizeof buffer);
    if (got == 0) break;
    std::size_t pass = got;
    bool cut = false;
    {
      // The connection closes once the server sent something past the cut, so that what the
      // add-in sent meanwhile (an item frame after the go-ahead) still reaches the server.
      std::lock_guard lock(link->mutex);
      // With 12 bytes left, a chunk of 50 passes 12 and cuts. A chunk of 5 passes whole and leaves
      // 7, and one of exactly 12 passes without a cut until more arrives.
      if (link->cutArmed) {
        pass = std::min(got, link->cutLeft);
        link->cutLeft -= pass;
        cut = got > pass;
      }
    }
    if (pass > 0 && !link->client->writeAll(buffer, pass)) break;
    if (cut) break;
  }
  link->ShutBoth();
}

}  // namespace korvel::addin::testing
