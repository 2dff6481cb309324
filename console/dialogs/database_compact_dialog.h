// SPDX-License-Identifier: Apache-2.0
#pragma once
// The compaction dialog ("Compact Progress"): stops a running server, closes the console's
// database connection, compacts the SQLite file (database_compaction.h) on a worker thread while
// the bar follows the copy's growth, starts the server again when it had been running, connects
// again and reports the sizes before and after. Every step is logged in the details box.
//
// After a failure the database file is the one it was: a server that had been running is started
// again and the console connects again in every case, except when the server would not stop
// (then nothing was touched).
//
// Thread rule: UI thread only; the file work alone runs on its own thread, which the dialog waits
// for before it goes. While the run is under way the dialog cannot be closed.
#include <QDialog>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "console/dialogs/console_context.h"
#include "console/dialogs/database_compaction.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvel::console {

class ServerStopWait;

class CDataBaseCompact final : public QDialog {
  Q_OBJECT

 public:
  // The file work; tests replace it.
  using CompactionJob = std::function<CompactionResult(const std::string& databasePath)>;

  explicit CDataBaseCompact(ConsoleContext& context, QWidget* parent = nullptr);
  ~CDataBaseCompact() override;

  // The run starts by itself shortly after the dialog is first shown; Start runs it now (once).
  void Start();
  bool Running() const { return state_ == State::kRunning; }
  bool Finished() const { return state_ == State::kEnded; }
  bool Succeeded() const { return succeeded_; }

  void SetCompactionJob(CompactionJob job) { job_ = std::move(job); }
  void SetStopLimit(std::chrono::milliseconds limit);

 signals:
  void runEnded(bool succeeded);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class State { kOpened, kRunning, kEnded };

  void ServerStopped(bool stopped, const QString& error);
  void CompactFile();
  void FollowCopy();
  void CopyEnded();
  // Starts the server again when it had been running; then connects again.
  void RestoreService(bool copied);
  bool Reconnect(bool copied);
  void ReportFailure(const QString& text);
  void AppendLog(const QString& line);
  void SetBar(int position);
  void End();
  void ToggleDetails();

  ConsoleContext& context_;
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* details_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QSize fullSize_;
  ServerStopWait* stopWait_ = nullptr;
  QTimer startTimer_;
  QTimer followTimer_;

  State state_ = State::kOpened;
  bool serverWasRunning_ = false;
  bool succeeded_ = false;
  std::string databasePath_;
  CompactionJob job_;
  std::thread worker_;
  std::atomic<bool> copyDone_{false};
  CompactionResult copyResult_;  // written by the worker before copyDone_, read after
};

}  // namespace korvel::console
