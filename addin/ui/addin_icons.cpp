// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/addin_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace korvel::addin::ui {
namespace {

// Draws each picture on a transparent square of 32 pixels, so the coordinates in the drawing code
// are pixels of that square. The status pictures share one disc and differ in its colour and in
// the mark painted on it; the busy frames and the folder pictures paint on a canvas of their own.
// Pictures are drawn anew on each call, and only the table of folder kinds is kept.
constexpr int kSize = 32;

QPixmap Canvas() {
  QPixmap pixmap(kSize, kSize);
  // A new QPixmap has undefined content, so it must be filled before anything is painted.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QIcon Disc(const QColor& colour, void (*mark)(QPainter&)) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
  painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The mark starts with a white round pen 4 wide and the disc's colour still as the brush; a
  // filled mark has to set its own brush.
  mark(painter);
  return QIcon(pixmap);
}

void Cross(QPainter& painter) {
  painter.drawLine(QPointF(11, 11), QPointF(21, 21));
  painter.drawLine(QPointF(21, 11), QPointF(11, 21));
}

void Tick(QPainter& painter) {
  // The temporary array lives until the call ends, which is as long as the pointer is needed.
  painter.drawPolyline(std::array{QPointF(9, 17), QPointF(14, 22), QPointF(23, 11)}.data(), 3);
}

void Dots(QPainter& painter) {
  // With the 4 wide pen left on, the outline would swell each dot from a radius of 2.2 to 4.2.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  for (const qreal x : {9.0, 16.0, 23.0}) painter.drawEllipse(QPointF(x, 16), 2.2, 2.2);
}

// One folder kind: its colour and its letter.
struct FolderKind {
  QColor colour;
  char letter;
};

}  // namespace

QIcon BusyIcon(int frame) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(5, 5, kSize - 10, kSize - 10);
  painter.setPen(QPen(QColor(0x9e, 0xc5, 0xe8), 5));
  painter.drawEllipse(ring);
  painter.setPen(QPen(QColor(0x1f, 0x6f, 0xbf), 5, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counter-clockwise; the arc turns clockwise.
  const int start = (90 - (frame % 3) * 120) * 16;
  // Frame 0 starts at 90 degrees, the top, frame 1 at -30 and frame 2 at -150; the negative span
  // runs 150 degrees clockwise from there.
  painter.drawArc(ring, start, -150 * 16);
  return QIcon(pixmap);
}

QIcon FailureIcon() { return Disc(QColor(0xc6, 0x28, 0x28), Cross); }

QIcon StepIcon(StepStatus status) {
  switch (status) {
    case StepStatus::Succeeded:
      return Disc(QColor(0x2e, 0x7d, 0x32), Tick);
    case StepStatus::Failed:
      return FailureIcon();
    case StepStatus::Started:
      // A running step leaves the switch for the return below, which also serves a value outside
      // the three cases.
      break;
  }
  return Disc(QColor(0x1f, 0x6f, 0xbf), Dots);
}

QIcon FolderTypeIcon(std::int32_t folderType) {
  // The position in the table is the folder type, so the order of the rows must not change.
  static const std::array<FolderKind, 8> kKinds{{
      {QColor(0x1f, 0x6f, 0xbf), 'M'},
      {QColor(0xd8, 0x43, 0x15), 'C'},
      {QColor(0x2e, 0x7d, 0x32), 'A'},
      {QColor(0x6a, 0x1b, 0x9a), 'T'},
      {QColor(0x8d, 0x6e, 0x63), 'J'},
      {QColor(0xf9, 0xa8, 0x25), 'N'},
      {QColor(0x1f, 0x6f, 0xbf), 'M'},
      {QColor(0x2e, 0x7d, 0x32), 'A'},
  }};
  // The range is tested before the cast, since -1 would become a huge index; -1 and 8 both take
  // row 0.
  const FolderKind& kind = kKinds[folderType >= 0 && folderType < 8 ? static_cast<std::size_t>(folderType) : 0];
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath folder;
  folder.moveTo(2, 8);
  folder.lineTo(12, 8);
  folder.lineTo(15, 11);
  folder.lineTo(30, 11);
  folder.lineTo(30, 28);
  folder.lineTo(2, 28);
  folder.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kind.colour);
  painter.drawPath(folder);
  QFont font = painter.font();
  // A size in pixels keeps the letter the same on the 32 pixel canvas whatever the screen's
  // resolution.
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // The rectangle is the folder's body without its tab: x from 2 to 30, y from 11 to 28.
  painter.drawText(QRectF(2, 11, 28, 17), Qt::AlignCenter, QString(QChar::fromLatin1(kind.letter)));
  return QIcon(pixmap);
}

}  // namespace korvel::addin::ui
