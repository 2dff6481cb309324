// SPDX-License-Identifier: Apache-2.0
#include "console/hyperlink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>

#include <cerrno>

namespace korvel::console {

namespace {

// The open-error code for an errno-like reason of a program that could not be started.
int CodeForStartFailure(int reason) {
  // Each code returned here is below 33, so Open counts it as a failure; a reason without a case
  // of its own gives 31.
  switch (reason) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case ENOEXEC: return 11;
    default: return 31;
  }
}

}  // namespace

QString OpenErrorMessage(int code) {
  // This text is set first and replaced on a match, so a code the table lacks, such as 7, keeps it
  // with its number.
  QString reason = QStringLiteral("Unknown Error (%1) occurred.").arg(code);
  for (const OpenErrorText& entry : kOpenErrorTexts) {
    if (entry.code == code) reason = QString::fromUtf8(entry.text.data(), static_cast<int>(entry.text.size()));
  }
  return QStringLiteral("Unable to open hyperlink:\n\n") + reason;
}

int OpenLink(DesktopOpener& opener, const QString& address, const QString& browser) {
  // fromUserInput adds a scheme where the address lacks one, so a host name typed alone can still
  // be opened.
  if (opener.OpenUrl(QUrl::fromUserInput(address))) return kOpenSucceeded;
  int code = 31;  // no program for the address
  // Entries are tried from left to right. With an empty browser text the loop does not run and 31
  // is returned.
  for (const QString& entry : browser.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    // A list of words, split without a shell: quotes group, nothing is expanded or run.
    QStringList words = QProcess::splitCommand(entry);
    if (words.isEmpty()) continue;
    const QString program = words.takeFirst();
    bool placed = false;
    for (QString& word : words) {
      // The whole word must be "%s". For "viewer --new %s" the address replaces the second
      // argument; for "viewer --new" it is added after "--new".
      if (word == QLatin1String("%s")) {
        word = address;
        placed = true;
      }
    }
    if (!placed) words.push_back(address);
    int reason = 0;
    QString error;
    if (opener.StartProgram(program, words, reason, error)) return kOpenSucceeded;
    code = CodeForStartFailure(reason);
  }
  return code;
}

HyperLink::HyperLink(const QString& text, const QString& address, DesktopOpener& opener,
                     common::ui::MessageBoxes& messages, QWidget* parent)
    : QLabel(parent), address_(address.isEmpty() ? text : address), opener_(opener), messages_(messages) {
  setObjectName(QStringLiteral("hyperLink"));
  // address_ is already set by the initialiser list, so an empty text can borrow it here.
  setText(text.isEmpty() ? address_ : text);
  setToolTip(address_);
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets the label be reached by Tab as well as by a click; without focus
  // keyPressEvent would get no keys.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // as wide as its text
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  Paint();
}

void HyperLink::Paint() {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, visited_ ? VisitedColour() : LinkColour());
  setPalette(colours);
}

void HyperLink::Open() {
  const int result = OpenLink(opener_, address_, qEnvironmentVariable("BROWSER"));
  // A failed attempt also clears the flag, so a link that opened earlier goes back to the
  // unvisited colour.
  visited_ = result > 32;
  Paint();
  if (visited_) return;
  QApplication::beep();
  common::ui::MessageRequest request;
  request.objectName = QStringLiteral("hyperlinkErrorMessage");
  request.title = QStringLiteral("Korvel Service");
  request.text = OpenErrorMessage(result);
  request.icon = common::ui::MessageIcon::Warning;
  messages_.ask(this, request);
}

void HyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // The button must be released inside the label, so pressing and then dragging off it cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Open();
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void HyperLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Open();
    event->accept();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace korvel::console
