// SPDX-License-Identifier: Apache-2.0
#include "host/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace korvel::host {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pipe's ends; written by the handler, so plain ints.
int pipeRead = -1;
int pipeWrite = -1;
struct sigaction previous[std::size(kSignals)];

extern "C" void OnQuitSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a request: nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  int ends[2];
  if (pipeRead >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  pipeRead = ends[0];
  pipeWrite = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipeRead, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
  struct sigaction action{};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int number : kSignals) sigaddset(&action.sa_mask, number);
  // The first signal asks; the next one gets the default action and ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
  installed_ = true;
}

QuitSignals::~QuitSignals() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  notifier_.reset();
  ::close(pipeRead);
  ::close(pipeWrite);
  pipeRead = pipeWrite = -1;
}

void QuitSignals::Read() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(pipeRead, &byte, 1) == 1) last = byte;
  if (last == 0) return;
  // SA_RESETHAND reset only the signal that came: the other one ends the process from now on
  // as well.
  for (int number : kSignals) ::signal(number, SIG_DFL);
  emit requested(last);
}

}  // namespace korvel::host
