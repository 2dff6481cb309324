// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/import_progress.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include "console/dialogs/user_importer.h"

namespace korvel::console {

namespace {
// How long one turn imports before the window gets its events again.
constexpr qint64 kTurnMilliseconds = 30;
}  // namespace

ImportProgress::ImportProgress(UserImporter& importer, QProgressBar* bar, QLabel* status, int low, int high,
                               QObject* parent)
    : QObject(parent), importer_(importer), bar_(bar), status_(status), low_(low), high_(high) {
  // An interval of 0 fires each time the event loop has handled its waiting events, so painting
  // and input get their turn between two steps.
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ImportProgress::Step);
}

void ImportProgress::Start() { timer_.start(); }

void ImportProgress::Step() {
  QElapsedTimer turn;
  turn.start();
  // The label is rewritten only when this turn imported a user; names that were passed over leave
  // the text as it is.
  const int before = importer_.imported();
  while (!importer_.Done() && turn.elapsed() < kTurnMilliseconds) importer_.ImportNext();
  bar_->setValue(importer_.Progress(low_, high_));
  if (importer_.imported() != before) status_->setText(importer_.StatusText());
  if (!importer_.Done()) return;
  // Stopped before the signal, so that no further timeout can emit finished a second time.
  timer_.stop();
  emit finished();
}

}  // namespace korvel::console
