// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/database_compact_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "common/settings/server_ini_file.h"
#include "console/dialogs/server_stop_wait.h"

namespace korvel::console {

namespace {

// Runs one compaction as a chain of steps driven by timers and signals, so that the window keeps
// painting. showEvent arms a short timer, Start has a running server stopped, and CompactFile
// closes the connection and hands the file to a worker thread. FollowCopy polls that thread and
// passes its result to CopyEnded, and RestoreService brings back the server and the connection.
// state_ moves from kOpened through kRunning to kEnded and never back, so a dialog object serves a
// single run. Each way out of the run calls End last, which unlocks the dialog and emits runEnded.
constexpr std::chrono::milliseconds kStartDelay{100};
// Also the longest the finished copy normally waits before FollowCopy notices it.
constexpr std::chrono::milliseconds kFollowInterval{200};
// The bar's share of the copy: from 20 when the server has stopped to 70 at most.
constexpr int kCopyFirst = 20;
constexpr int kCopyLast = 70;

// Whole kilobytes, rounded down: 2047 bytes show as 1KB.
QString Kilobytes(std::uint64_t bytes) { return QString::fromStdString(FormatWithThousands(bytes / 1024)) + "KB"; }

}  // namespace

// Nothing starts here, so SetCompactionJob and SetStopLimit can still be called before the dialog
// is shown.
CDataBaseCompact::CDataBaseCompact(ConsoleContext& context, QWidget* parent)
    : QDialog(parent), context_(context), job_(&CompactSqliteFile) {
  setObjectName(QStringLiteral("427"));
  setWindowTitle(QStringLiteral("Compact Progress"));

  status_ = new QLabel(QStringLiteral("This may take a few minutes, please wait..."), this);
  status_->setObjectName(QStringLiteral("1042"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("1041"));
  bar_->setRange(0, 100);
  bar_->setValue(10);
  close_ = new QPushButton(QStringLiteral("&Close"), this);
  close_->setObjectName(QStringLiteral("1048"));
  details_ = new QPushButton(QStringLiteral("<< &Details"), this);
  details_->setObjectName(QStringLiteral("1049"));
  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("1000"));
  log_->setReadOnly(true);
  log_->setMinimumHeight(160);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(details_);
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  layout->addWidget(log_, 1);
  resize(520, 360);

  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(details_, &QPushButton::clicked, this, &CDataBaseCompact::ToggleDetails);

  stopWait_ = new ServerStopWait(context_.server, this);
  connect(stopWait_, &ServerStopWait::finished, this, &CDataBaseCompact::ServerStopped);
  startTimer_.setSingleShot(true);
  startTimer_.setInterval(kStartDelay);
  connect(&startTimer_, &QTimer::timeout, this, &CDataBaseCompact::Start);
  followTimer_.setInterval(kFollowInterval);
  connect(&followTimer_, &QTimer::timeout, this, &CDataBaseCompact::FollowCopy);
}

CDataBaseCompact::~CDataBaseCompact() {
  // Destroying a joinable std::thread ends the program, and the worker writes to members of this
  // object. The destructor therefore blocks until the job is done.
  if (worker_.joinable()) worker_.join();
}

void CDataBaseCompact::SetStopLimit(std::chrono::milliseconds limit) { stopWait_->SetLimit(limit); }

void CDataBaseCompact::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once; the state check keeps a later show from arming the timer
  // again.
  if (state_ == State::kOpened && !startTimer_.isActive()) startTimer_.start();
}

void CDataBaseCompact::closeEvent(QCloseEvent* event) {
  if (Running()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CDataBaseCompact::keyPressEvent(QKeyEvent* event) {
  // QDialog would answer Escape with reject, so the key is swallowed here while the run is under
  // way.
  if (Running() && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDataBaseCompact::Start() {
  // Whichever comes first, the timer or a direct call, does the run; the other finds the state
  // changed.
  if (state_ != State::kOpened) return;
  startTimer_.stop();
  state_ = State::kRunning;
  close_->setEnabled(false);
  serverWasRunning_ = context_.server.IsRunning();
  // A server found running is started again after the compaction, also when it ended by itself
  // before it was asked to stop.
  if (serverWasRunning_ && context_.server.IsRunning()) {
    SetBar(10);
    stopWait_->Start();
    // The run goes on in ServerStopped when the wait reports its end.
    return;
  }
  CompactFile();
}

// When the stop fails, the connection has not been closed yet, so this path ends without
// RestoreService.
void CDataBaseCompact::ServerStopped(bool stopped, const QString& /*error*/) {
  if (!stopped) {
    SetBar(100);
    ReportFailure(QStringLiteral("Unable to Stop the Korvel Service!"));
    serverWasRunning_ = false;  // it still runs: nothing to start again
    End();
    return;
  }
  AppendLog(QStringLiteral("Stopping Korvel Service... completed."));
  CompactFile();
}

void CDataBaseCompact::CompactFile() {
  SetBar(kCopyFirst);
  common::CDBConnect& db = context_.state.Db();
  // Both the result and the state must confirm the close before the file is touched.
  if (db.DisConnect() != common::kDbSuccess || db.IsConnected()) {
    ReportFailure(QStringLiteral("The database connection could not be closed; the database was not compacted."));
    // Needed on each early exit from here on: the server may be stopped and the console has no
    // connection. False keeps RestoreService from reporting success.
    RestoreService(false);
    SetBar(100);
    End();
    return;
  }
  AppendLog(QStringLiteral("Prepare to compact database... completed."));
  if (serverWasRunning_) {
    status_->setText(QStringLiteral("Compacting database,this will take a few seconds,please wait..."));
  }
  common::ServerIniFile ini;
  common::DatabaseSettings settings;
  // Zero means the settings could not be read.
  if (ini.ReadDatabaseSettings(settings) == 0) {
    ReportFailure(QStringLiteral("The settings file %1 cannot be read: %2")
                      .arg(QString::fromStdString(ini.Path()), QString::fromStdString(ini.TakeErrorText())));
    RestoreService(false);
    SetBar(100);
    End();
    return;
  }
  if (settings.databaseType != platform::db::kDatabaseTypeSqlite || settings.database.empty()) {
    ReportFailure(QStringLiteral("Only an SQLite database file can be compacted."));
    RestoreService(false);
    SetBar(100);
    End();
    return;
  }
  databasePath_ = settings.database;
  copyDone_ = false;
  // The thread gets its own copies of the job and the path; it shares only copyResult_ and
  // copyDone_ with the dialog.
  worker_ = std::thread([this, job = job_, path = databasePath_] {
    CompactionResult result;
    try {
      result = job(path);
    } catch (const std::exception& failure) {
      result.ok = false;
      result.errorText = failure.what();
    }
    copyResult_ = std::move(result);
    // Must stay the last step: the atomic store publishes copyResult_, so whoever reads true also
    // sees the complete result.
    copyDone_ = true;
  });
  followTimer_.start();
}

void CDataBaseCompact::FollowCopy() {
  if (copyDone_) {
    followTimer_.stop();
    CopyEnded();
    return;
  }
  const std::uint64_t before = FileSizeOf(databasePath_);
  const std::uint64_t copied = FileSizeOf(CompactionTempPath(databasePath_));
  // Avoids dividing by zero below; the bar just stays where it is.
  if (before == 0) return;
  // Multiplies before dividing, as whole-number division first would give 0 until the copy was
  // full size. With 500 of 1000 bytes copied the share is 500 * 50 / 1000 = 25 and the bar stands
  // at 45. The min holds it at 70 if the copy outgrows the original.
  const std::uint64_t share = std::min(copied, before) * (kCopyLast - kCopyFirst) / before;
  // Never moves the bar back when a smaller size is read later.
  SetBar(std::max(bar_->value(), kCopyFirst + static_cast<int>(share)));
}

void CDataBaseCompact::CopyEnded() {
  // Returns almost at once, since the flag is the thread's last step, and leaves nothing for the
  // destructor to join.
  worker_.join();
  const CompactionResult& result = copyResult_;
  // Logged before the outcome is looked at, so the person learns of the moved file after a failure
  // too.
  if (!result.movedAside.empty()) {
    AppendLog(QStringLiteral("A temporary file left by an earlier compaction was moved to %1.")
                  .arg(QString::fromStdString(result.movedAside)));
  }
  if (!result.ok) {
    AppendLog(QString::fromStdString(result.errorText));
    ReportFailure(QStringLiteral("Compact the database error!!! \n\n%1").arg(QString::fromStdString(result.errorText)));
    RestoreService(false);
    End();
    return;
  }
  const QString rule(52, QLatin1Char('-'));
  AppendLog(QStringLiteral("Compaction database... completed."));
  AppendLog(QString());
  AppendLog(QStringLiteral("Result:"));
  AppendLog(rule);
  AppendLog(QStringLiteral("Original file:\t") + Kilobytes(result.sizeBefore));
  AppendLog(QStringLiteral("Compacted file:\t") + Kilobytes(result.sizeAfter));
  AppendLog(rule);
  AppendLog(QStringLiteral("Applying changes... completed."));
  // The last stretch uses fixed marks: 80 after the copy, 90 once the server is started, 100 when
  // connected again. Without a server to start it goes from 80 to 100.
  SetBar(80);
  RestoreService(true);
  End();
}

// A server that fails to start brings only a warning; the console still reconnects, and the run
// can still count as succeeded.
void CDataBaseCompact::RestoreService(bool copied) {
  if (serverWasRunning_) {
    std::string error;
    if (context_.server.RequestStart(error)) {
      AppendLog(QStringLiteral("Starting Korvel Service... completed."));
      if (copied) SetBar(90);
    } else {
      AppendLog(QStringLiteral("Starting Korvel Service... failed."));
      common::ui::MessageRequest request;
      request.objectName = QStringLiteral("serverStartFailedMessage");
      request.title = QString::fromLatin1(kConsoleCaption);
      request.text = QStringLiteral("The Korvel Service could not be started again: %1").arg(QString::fromStdString(error));
      request.icon = common::ui::MessageIcon::Warning;
      context_.messages.ask(this, request);
    }
  }
  // Reconnect must stand first: with the operands swapped, a failed compaction would skip it and
  // leave the console without a connection.
  if (!Reconnect(copied) || !copied) return;
  status_->setText(QStringLiteral("Database compact completed successfully."));
  AppendLog(status_->text());
  SetBar(100);
  succeeded_ = true;
}

// Reopens the same connection object that CompactFile closed, with settings read afresh. It
// reports its own failures, so callers need only the result; copied just picks the wording.
bool CDataBaseCompact::Reconnect(bool copied) {
  common::ServerIniFile ini;
  common::DatabaseSettings settings;
  if (ini.ReadDatabaseSettings(settings) == 0) {
    ReportFailure(QStringLiteral("The settings file %1 cannot be read: %2")
                      .arg(QString::fromStdString(ini.Path()), QString::fromStdString(ini.TakeErrorText())));
    return false;
  }
  common::CDBConnect& db = context_.state.Db();
  if (db.Connect(settings.databaseType, settings.database, settings.loginMode, settings.source, settings.user,
                 settings.password) != common::kDbSuccess) {
    const QString reason = QString::fromStdString(db.GetErrorMessage());
    ReportFailure(copied ? QStringLiteral("Compact the database error!!! \n\n%1").arg(reason)
                         : QStringLiteral("The database could not be connected again: %1").arg(reason));
    return false;
  }
  return true;
}

// Only tells the person; restoring the service and calling End stay with the caller. The log and
// status are written first, so they are already up to date behind the message box.
void CDataBaseCompact::ReportFailure(const QString& text) {
  followTimer_.stop();
  const QString failed = QStringLiteral("Database compact completed failed.");
  AppendLog(failed);
  status_->setText(failed);
  common::ui::MessageRequest request;
  request.objectName = QStringLiteral("compactFailedMessage");
  request.title = QString::fromLatin1(kConsoleCaption);
  request.text = text;
  request.icon = common::ui::MessageIcon::Error;
  context_.messages.ask(this, request);
}

void CDataBaseCompact::AppendLog(const QString& line) { log_->appendPlainText(line); }

void CDataBaseCompact::SetBar(int position) { bar_->setValue(std::clamp(position, 0, 100)); }

void CDataBaseCompact::End() {
  state_ = State::kEnded;
  close_->setEnabled(true);
  // Emitted last, when Finished() and Succeeded() are settled and the dialog may be closed by a
  // receiver.
  emit runEnded(succeeded_);
}

void CDataBaseCompact::ToggleDetails() {
  // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be false
  // while the dialog is not on screen.
  if (!log_->isHidden()) {
    fullSize_ = size();
    log_->hide();
    details_->setText(QStringLiteral("&Details >>"));
    // Keeps the width and shrinks the height to what the remaining rows need; fullSize_ brings the
    // old size back.
    resize(width(), minimumSizeHint().height());
  } else {
    log_->show();
    details_->setText(QStringLiteral("<< &Details"));
    if (fullSize_.isValid()) resize(fullSize_);
  }
}

}  // namespace korvel::console
