// SPDX-License-Identifier: Apache-2.0
#include "server/client_thread.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/stream.h"
#include "platform/net/tls.h"
#include "server/config/server_log_file.h"
#include "server/session/client_connection.h"
#include "server/session/server_globals.h"

namespace korvel::server {

namespace {

std::mutex g_settingsMutex;
ClientThreadSettings g_settings;

ClientThreadSettings Settings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

// Every client whose thread has not been joined yet, and a signal for each thread's end.
std::mutex g_threadsMutex;
std::condition_variable g_threadEnded;
std::vector<std::shared_ptr<ClientRecord>> g_threads;

void AddThreadRecord(const std::shared_ptr<ClientRecord>& client) {
  std::lock_guard lock(g_threadsMutex);
  g_threads.push_back(client);
}

void SignalThreadEnd(ClientRecord& client) {
  {
    std::lock_guard lock(g_threadsMutex);
    client.MarkFinished();
  }
  g_threadEnded.notify_all();
}

std::string SocketText(const ClientRecord& client) { return std::to_string(client.number()); }

void LogSessionFailure(const ClientRecord& client, const std::string& reason) {
  ServerLogFile::Instance().Write("The session of the client(" + client.peer() + ") on socket " + SocketText(client) +
                                  " failed: " + reason);
}

}  // namespace

void SetClientThreadSettings(const ClientThreadSettings& settings) {
  std::lock_guard lock(g_settingsMutex);
  g_settings = settings;
}

void AcceptClient(std::unique_ptr<platform::net::Stream> stream, bool tls,
                  std::shared_ptr<platform::net::TlsServerContext> credentials) {
  ReapFinishedClients();
  const ClientThreadSettings settings = Settings();
  std::string peer = stream->peerAddress();
  if (ServerStopFlag().load()) {
    stream->close();
    return;
  }
  ClientTable& table = ServerClientTable();
  auto client = std::make_shared<ClientRecord>(table.NextConnectionNumber(), stream.get(), peer, tls);
  std::shared_ptr<ClientRecord> evicted;
  switch (table.Admit(client, settings.admission, ServerUserTable(), evicted)) {
    case Admission::kAdmitted: break;
    case Admission::kTooManyClients:
      ServerLogFile::Instance().Write("Refused the client(" + peer + ") connection: the server already serves " +
                                      std::to_string(settings.admission.maxClients) + " clients (MaxClients)");
      stream->close();
      return;
    case Admission::kTooManyFromAddress:
      ServerLogFile::Instance().Write("Refused the client(" + peer + ") connection: " +
                                      std::to_string(settings.admission.maxNotLoggedInPerAddress) +
                                      " connections from that address have not logged in "
                                      "(MaxClientsNotLoggedInPerAddress)");
      stream->close();
      return;
  }
  if (evicted) {
    ServerLogFile::Instance().Write("Closed the client(" + evicted->peer() + ") connection on socket " +
                                    SocketText(*evicted) + ": it had not logged in, and " +
                                    std::to_string(settings.admission.maxNotLoggedIn) +
                                    " such connections are open (MaxClientsNotLoggedIn)");
    evicted->ShutdownStream();
  }
  stream->setKeepAlive(true, settings.keepAliveIdleSeconds);
  try {
    AddThreadRecord(client);
    client->SetThread(std::thread(ClientThreadProc, client, std::move(stream), std::move(credentials)));
  } catch (const std::exception& error) {
    // The thread never ran. Its arguments (the stream among them) may have been freed with
    // it, which closed the socket. No stop runs meanwhile: it waits for this accept thread.
    table.RemoveClient(client->number());
    client->ReleaseStream();
    client->MarkFinished();
    if (stream) stream->close();
    ServerLogFile::Instance().Write("Cannot start a thread for the client(" + peer + "): " + error.what());
    return;
  }
  ServerLogFile::Instance().Write("Accepted the client(" + peer + ") connection on socket " + SocketText(*client));
}

int ClientThreadProc(std::shared_ptr<ClientRecord> client, std::unique_ptr<platform::net::Stream> stream,
                     std::shared_ptr<platform::net::TlsServerContext> credentials) {
  const ClientThreadSettings settings = Settings();
  bool usable = !ServerStopFlag().load();
  if (usable && client->tls() && credentials) {
    stream->setReadTimeout(settings.tlsHandshakeTimeout);
    stream->setWriteTimeout(settings.tlsHandshakeTimeout);
    if (!stream->startServerTls(*credentials)) {
      ServerLogFile::Instance().Write("The TLS handshake with the client(" + client->peer() + ") on socket " +
                                      SocketText(*client) + " failed: " + stream->lastError().text);
      usable = false;
    }
  }
  if (usable) {
    try {
      std::unique_ptr<ISessionDataOps> data = settings.makeDataOps();
      std::optional<CClientConnection> connection;
      {
        // The stream changes hands under the record's lock, so that a stop never shuts down
        // a stream that a failed hand-over has already freed.
        auto lock = client->LockStream();
        try {
          connection.emplace(std::move(stream), std::move(data), *settings.environment, client->number());
        } catch (...) {
          client->ReleaseStreamLocked();
          throw;
        }
      }
      // Destroyed before the connection (which closes and frees the stream), however this
      // block is left: nobody may shut the stream down after that.
      struct ReleaseFirst {
        ClientRecord& record;
        ~ReleaseFirst() { record.ReleaseStream(); }
      } releaseFirst{*client};
      connection->Run(&ServerStopFlag());
      // From here on the client is leaving: it no longer counts as a stranger in the caps.
      client->MarkClosing();
    } catch (const std::exception& error) {
      LogSessionFailure(*client, error.what());
    } catch (...) {
      LogSessionFailure(*client, "unknown error");
    }
  }
  if (stream) {
    client->ReleaseStream();
    stream->close();
    stream.reset();
  }
  if (!ServerStopFlag().load()) {
    RemoveClientEntries(client->number());
    ServerLogFile::Instance().Write("The client(" + client->peer() + ") disconnected on socket " + SocketText(*client));
  }
  SignalThreadEnd(*client);
  return 0;
}

void ReapFinishedClients() {
  std::vector<std::shared_ptr<ClientRecord>> finished;
  {
    std::lock_guard lock(g_threadsMutex);
    for (auto it = g_threads.begin(); it != g_threads.end();) {
      if ((*it)->finished()) {
        finished.push_back(*it);
        it = g_threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& client : finished) client->JoinIfFinished();
}

void CloseClientsPastLoginGrace() {
  const ClientThreadSettings settings = Settings();
  if (settings.loginGrace.count() <= 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings.loginGrace).count();
  for (const auto& client :
       ServerClientTable().TakeLateLogins(std::chrono::steady_clock::now() - settings.loginGrace, ServerUserTable())) {
    ServerLogFile::Instance().Write("Closed the client(" + client->peer() + ") connection on socket " +
                                    SocketText(*client) + ": it did not log in within " + std::to_string(seconds) +
                                    " seconds (LoginGraceSeconds)");
    client->ShutdownStream();
  }
}

bool StopAllClients(std::chrono::steady_clock::time_point deadline) {
  for (const auto& client : ServerClientTable().Snapshot()) client->ShutdownStream();
  {
    // Clients that already left the table may still be ending; they are waited for too.
    std::lock_guard lock(g_threadsMutex);
    for (const auto& client : g_threads) client->ShutdownStream();
  }
  {
    std::unique_lock lock(g_threadsMutex);
    g_threadEnded.wait_until(lock, deadline, [] {
      for (const auto& client : g_threads) {
        if (!client->finished()) return false;
      }
      return true;
    });
  }
  ReapFinishedClients();
  std::lock_guard lock(g_threadsMutex);
  return g_threads.empty();
}

std::size_t RunningClientThreads() {
  std::lock_guard lock(g_threadsMutex);
  std::size_t running = 0;
  for (const auto& client : g_threads) running += client->finished() ? 0 : 1;
  return running;
}

}  // namespace korvel::server
