// SPDX-License-Identifier: Apache-2.0
#pragma once
// Runs a UserImporter in small steps from a timer, so that the wizard's window stays responsive
// while a long list is imported: each turn imports names for a few milliseconds, then moves the
// bar (between low and high, never outside) and shows the count of users imported.
//
// Thread rule: UI thread only. finished comes once, from the event loop.
#include <QObject>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace korvel::console {

class UserImporter;

class ImportProgress final : public QObject {
  Q_OBJECT

 public:
  ImportProgress(UserImporter& importer, QProgressBar* bar, QLabel* status, int low, int high,
                 QObject* parent = nullptr);
  void Start();

 signals:
  void finished();

 private:
  void Step();

  UserImporter& importer_;
  QProgressBar* bar_;
  QLabel* status_;
  int low_;
  int high_;
  QTimer timer_;
};

}  // namespace korvel::console
