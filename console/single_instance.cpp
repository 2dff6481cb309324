// SPDX-License-Identifier: Apache-2.0
#include "console/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace korvel::console {

namespace {

// Lets one process per user and key hold a lock file, and uses a local socket only to carry a
// message to that holder. Acquire either takes the lock and starts listening, or sends the
// activation line and returns false. The lock alone decides the answer, so false comes back even
// when the message could not be delivered.
constexpr int kWaitMilliseconds = 2000;
constexpr char kActivate[] = "activate\n";

QString LockFolder(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : serverName_(QDir(LockFolder(folder)).filePath(key + QStringLiteral("-%1.socket").arg(::getuid()))),
      lock_(QDir(LockFolder(folder)).filePath(key + QStringLiteral("-%1.lock").arg(::getuid()))) {
  // Only a live holder counts: a lock whose process is gone is stale at once.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  if (lock_.tryLock(0)) {
    // A holder that died can leave its socket file behind, which would block listen. Removing it
    // is right only while the lock is held.
    QLocalServer::removeServer(serverName_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(serverName_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so the queue is drained.
      while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
          const QByteArray line = socket->readLine(64);
          if (line == kActivate) emit activationRequested();
          socket->disconnectFromServer();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    return true;
  }
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (socket.waitForConnected(kWaitMilliseconds)) {
    socket.write(kActivate);
    socket.waitForBytesWritten(kWaitMilliseconds);
    socket.disconnectFromServer();
  }
  return false;
}

}  // namespace korvel::console
