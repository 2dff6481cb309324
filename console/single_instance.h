// SPDX-License-Identifier: Apache-2.0
#pragma once
// Makes the console a single-instance program for the person who runs it: the first start holds
// a lock file and listens on a local socket; a later start finds the lock taken, asks the first
// to come forward and ends. A lock left by a process that died is taken over.
#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace korvel::console {

inline constexpr char kInstanceKey[] = "378E31DC-B181-4170-8597-B9E4EA5EAEE7";

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // folder: where the lock file lives (empty: the person's runtime folder, else the temp folder).
  explicit SingleInstance(const QString& key = QString::fromLatin1(kInstanceKey), const QString& folder = {});
  ~SingleInstance() override;

  // True: this is the first instance, which from now on hears later starts. False: another
  // instance runs and has been asked to come forward.
  bool Acquire();

 signals:
  // A later start asked this instance to show its window.
  void activationRequested();

 private:
  QString serverName_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace korvel::console
