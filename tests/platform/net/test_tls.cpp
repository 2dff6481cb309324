// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <fcntl.h>

#include <cctype>
#include <functional>
#include <future>
#include <thread>

#include "platform/net/listener.h"
#include "platform/net/tls.h"
#include "tests/support/tls_test_certs.h"

namespace korvel::platform::net {
namespace {

using testing::GetTlsTestCertificates;

// A TLS listener on a free loopback port whose one accepted stream runs serve().
class TlsServer {
 public:
  explicit TlsServer(std::function<void(Stream&)> serve) {
    const auto& certs = GetTlsTestCertificates();
    SocketError error;
    context_ = TlsServerContext::Create({certs.certificateFile, certs.keyFile}, error);
    EXPECT_NE(context_, nullptr) << error.text;
    listener_ = Listener::Listen("127.0.0.1", 0, 5, error);
    EXPECT_NE(listener_, nullptr) << error.text;
    // The listener is up before the thread starts, so a client may connect as soon as the
    // constructor returns. The handshake needs its own thread because Connect with TLS settings
    // waits for the server's side of it. The callback is copied, as the parameter is gone when the
    // thread uses it.
    thread_ = std::thread([this, serve] {
      SocketError acceptError;
      auto stream = listener_->accept(acceptError, std::chrono::seconds(20));
      if (!stream) return;
      stream->setReadTimeout(std::chrono::seconds(20));
      handshakeOk_ = stream->startServerTls(*context_);
      // Copied now, since the stream is destroyed when the thread function ends.
      serverError_ = stream->lastError();
      if (handshakeOk_) serve(*stream);
    });
  }
  // A std::thread destroyed while joinable ends the process, so the join has to happen here at the
  // latest.
  ~TlsServer() { finish(); }
  std::uint16_t port() const { return listener_->port(); }
  // Waits for the server thread; its results are valid afterwards.
  void finish() {
    // Wakes an accept that no client has reached. A test may call finish itself and the destructor
    // calls it again; the joinable check makes the second call harmless.
    listener_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool handshakeOk() const { return handshakeOk_; }
  const SocketError& serverError() const { return serverError_; }

 private:
  std::shared_ptr<TlsServerContext> context_;
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
  // This and serverError_ are written by the server thread without a lock, so read them after
  // finish, whose join makes the writes visible.
  bool handshakeOk_ = false;
  SocketError serverError_;
};

void Echo(Stream& stream) {
  std::string line;
  while (stream.readLine(line) == ReadLineResult::kLine) {
    if (!stream.writeLine("echo " + line)) return;
  }
}

TEST(Tls, ClientVerifiesAgainstTheCaFile) {
  // Declared before the client, so the client is destroyed first. Its close ends Echo, and the
  // server's destructor can then join; in the other order the join would wait for the 20 second
  // read limit.
  TlsServer server(Echo);
  TlsClientSettings tls;
  tls.caFile = GetTlsTestCertificates().caFile;
  // The certificate is checked against this name, although the connection goes to an address.
  tls.serverName = "localhost";
  SocketError error;
  auto client = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), &tls, error);
  ASSERT_NE(client, nullptr) << error.text;
  EXPECT_TRUE(client->isTls());
  client->setReadTimeout(std::chrono::seconds(20));
  ASSERT_TRUE(client->writeLine("Version"));
  std::string line;
  ASSERT_EQ(client->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "echo Version");
}

TEST(Tls, ClientAcceptsAPinnedFingerprint) {
  TlsServer server(Echo);
  TlsClientSettings tls;
  // Colons and upper case are accepted in the pin.
  std::string pin;
  for (const char c : GetTlsTestCertificates().certificateSha256) {
    // A colon goes in whenever the length leaves 2 after division by 3: "AB" has 2, so the next
    // digit gives "AB:C", and "AB:CD" has 5, so another colon follows.
    if (!pin.empty() && pin.size() % 3 == 2) pin += ':';
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    pin += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  tls.pinnedSha256 = pin;
  SocketError error;
  auto client = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), &tls, error);
  ASSERT_NE(client, nullptr) << error.text;
  EXPECT_EQ(CertificateFileSha256(GetTlsTestCertificates().certificateFile), GetTlsTestCertificates().certificateSha256);
}

TEST(Tls, ClientRefusesAServerItCannotVerify) {
  struct Case {
    const char* name;
    TlsClientSettings settings;
  };
  const auto& certs = GetTlsTestCertificates();
  // Settings are listed as CA file, pin, server name. The last case shows that a pin given beside
  // a CA file must match as well; a valid chain does not make up for it.
  const std::vector<Case> cases = {
      {"unrelated CA", {certs.otherCaFile, "", ""}},
      {"wrong pin", {"", std::string(64, 'a'), ""}},
      {"right CA, wrong host name", {certs.caFile, "", "elsewhere.example"}},
      {"right CA, wrong pin", {certs.caFile, std::string(64, 'b'), ""}},
  };
  for (const Case& c : cases) {
    // A TlsServer accepts a single connection, so each case gets a new one.
    TlsServer server(Echo);
    SocketError error;
    auto client = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), &c.settings, error);
    EXPECT_EQ(client, nullptr) << c.name;
    EXPECT_EQ(error.kind, NetErrorKind::kTlsFailure) << c.name << ": " << error.text;
    EXPECT_NE(error.text.find("TLS failure"), std::string::npos) << c.name;
  }
}

TEST(Tls, PlainClientOnTheTlsPortFailsTheHandshake) {
  TlsServer server([](Stream&) {});
  SocketError error;
  // Null TLS settings give a plain connection, which succeeds because the server's handshake comes
  // after the TCP connect. The failure shows on the server's side once the line arrives in place
  // of a TLS greeting.
  auto client = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), nullptr, error);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->writeLine("Version"));
  client->setReadTimeout(std::chrono::seconds(20));
  std::string line;
  client->readLine(line);  // the server answers with a TLS alert or closes
  server.finish();
  EXPECT_FALSE(server.handshakeOk());
  EXPECT_EQ(server.serverError().kind, NetErrorKind::kTlsFailure);
}

TEST(Tls, SilentClientFailsTheHandshakeAtTheDeadline) {
  const auto& certs = GetTlsTestCertificates();
  SocketError error;
  auto context = TlsServerContext::Create({certs.certificateFile, certs.keyFile}, error);
  auto listener = Listener::Listen("127.0.0.1", 0, 5, error);
  ASSERT_TRUE(context && listener);
  // One thread is enough here: the system completes a plain connect from the listen queue before
  // accept is called.
  auto client = Connect("127.0.0.1", listener->port(), std::chrono::seconds(20), nullptr, error);
  ASSERT_NE(client, nullptr);
  auto accepted = listener->accept(error, std::chrono::seconds(20));
  ASSERT_NE(accepted, nullptr);
  // The read limit also bounds the handshake, so a client that sends nothing is given up after 50
  // ms.
  accepted->setReadTimeout(std::chrono::milliseconds(50));
  EXPECT_FALSE(accepted->startServerTls(*context));
  EXPECT_EQ(accepted->lastError().kind, NetErrorKind::kTlsFailure);
  EXPECT_NE(accepted->lastError().text.find("in time"), std::string::npos) << accepted->lastError().text;
  // The failed stream carries nothing, not even plain bytes.
  std::string line;
  EXPECT_EQ(accepted->readLine(line), ReadLineResult::kFailed);
  EXPECT_FALSE(accepted->writeLine("Version"));
}

TEST(Tls, ServerContextNeedsMatchingReadableFiles) {
  const auto& certs = GetTlsTestCertificates();
  struct Case {
    const char* name;
    TlsServerSettings settings;
  };
  // In the last case both files can be read, but the key does not belong to the certificate, so
  // the pair itself must be checked.
  for (const Case& c : {Case{"no files", {"", ""}}, Case{"missing key", {certs.certificateFile, certs.keyFile + ".none"}},
                        Case{"key of another certificate", {certs.caFile, certs.keyFile}}}) {
    SocketError error;
    EXPECT_EQ(TlsServerContext::Create(c.settings, error), nullptr) << c.name;
    EXPECT_EQ(error.kind, NetErrorKind::kTlsFailure) << c.name;
  }
}

TEST(Tls, OldProtocolVersionsAreRefused) {
  TlsServer server(Echo);
  // A raw client that offers TLS 1.1 at most.
  SocketError error;
  auto plain = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), nullptr, error);
  ASSERT_NE(plain, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // At higher security levels OpenSSL may keep the client from offering TLS 1.0 and 1.1 at all,
  // and the refusal would then not come from the server.
  SSL_CTX_set_security_level(ctx, 0);
  SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, plain->fd());
  // Blocking is fine here: the server answers at once with an alert.
  const int flags = fcntl(plain->fd(), F_GETFL);
  // On a non-blocking descriptor SSL_connect could return early, just wanting more data, and the
  // check below would pass without any answer from the server.
  fcntl(plain->fd(), F_SETFL, flags & ~O_NONBLOCK);
  EXPECT_NE(SSL_connect(ssl), 1);
  // SSL_set_fd does not hand over the descriptor, so it stays open and plain closes it.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  server.finish();
  EXPECT_FALSE(server.handshakeOk());
}

TEST(Tls, LinesAndBytesAndShutdownOverTls) {
  // Declared before the server because its thread uses the promise by reference; the server is
  // destroyed first and joins that thread.
  std::promise<void> serverReady;
  TlsServer server([&](Stream& stream) {
    const std::string wire = std::string("OK\x04\r\n") + std::string("\xFF\xFF\xFF\xFF", 4) + "Next\r\n";
    stream.writeAll(wire.data(), wire.size());
    serverReady.set_value();
    std::string line;
    stream.setReadTimeout(kNoTimeout);
    stream.readLine(line);  // blocks until the client goes
  });
  TlsClientSettings tls;
  tls.caFile = GetTlsTestCertificates().caFile;
  SocketError error;
  auto client = Connect("127.0.0.1", server.port(), std::chrono::seconds(20), &tls, error);
  ASSERT_NE(client, nullptr) << error.text;
  client->setReadTimeout(std::chrono::seconds(20));
  // Waits until the server has written everything, so the line, the four bytes and the next line
  // can already lie together in the client's input.
  serverReady.get_future().wait();
  std::string line;
  ASSERT_EQ(client->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "OK\x04");
  std::uint8_t code[4];
  ASSERT_EQ(client->readExact(code, 4), 4u);
  EXPECT_EQ(code[0], 0xFF);
  ASSERT_EQ(client->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "Next");
  // A read blocked without deadline ends when another thread shuts the stream down.
  client->setReadTimeout(kNoTimeout);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client->shutdown();
  });
  // The client's shutdown also ends the server's unlimited read, which lets the server's
  // destructor join.
  EXPECT_EQ(client->readLine(line), ReadLineResult::kFailed);
  stopper.join();
  EXPECT_EQ(client->lastError().kind, NetErrorKind::kConnectionGone);
}

}  // namespace
}  // namespace korvel::platform::net
