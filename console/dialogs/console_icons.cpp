// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/console_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <map>

namespace korvel::console {
namespace {

// Paints the icons in code from a table of shape and colour, each one when it is first asked for.
// ConsoleIcon looks in its map of finished icons, then finds the row in kLooks, has Draw paint it
// and keeps the result. FolderTypeImage turns a stored folder type into the image value that
// ConsoleIcon takes. A new image needs a row in kLooks, or its icon stays empty.
constexpr int kSize = 16;

enum class Shape { Person, People, Folder, Gear, Box };

struct ImageLook {
  ConsoleImage image;
  Shape shape;
  // 0xAARRGGBB; Draw honours the alpha byte, so a row needs ff there to be opaque.
  QRgb colour;
  bool arrow;  // a small arrow: taken from the parent
};

// Folders share one shape and differ by colour, so that types tell apart at a glance.
constexpr std::array kLooks{
    ImageLook{ConsoleImage::Server, Shape::Box, 0xff4a6a8a, false},
    ImageLook{ConsoleImage::Settings, Shape::Gear, 0xff707070, false},
    ImageLook{ConsoleImage::User, Shape::Person, 0xff3a78c0, false},
    ImageLook{ConsoleImage::Group, Shape::People, 0xff3a9a5a, false},
    ImageLook{ConsoleImage::SystemCheckedUser, Shape::Person, 0xffc07a20, false},
    ImageLook{ConsoleImage::Folders, Shape::Folder, 0xffd8b040, false},
    ImageLook{ConsoleImage::MailFolder, Shape::Folder, 0xff4a86d0, false},
    ImageLook{ConsoleImage::CalendarFolder, Shape::Folder, 0xffd05050, false},
    ImageLook{ConsoleImage::ContactFolder, Shape::Folder, 0xff50a060, false},
    ImageLook{ConsoleImage::TaskFolder, Shape::Folder, 0xff9060c0, false},
    ImageLook{ConsoleImage::JournalFolder, Shape::Folder, 0xff808080, false},
    ImageLook{ConsoleImage::NoteFolder, Shape::Folder, 0xffe0c020, false},
    ImageLook{ConsoleImage::InheritedUserRight, Shape::Person, 0xff8aaad0, true},
    ImageLook{ConsoleImage::InheritedGroupRight, Shape::People, 0xff8ac09a, true},
};

// The position is the folder type, so the order must not change: index 3 gives TaskFolder.
constexpr std::array kFolderTypeImages{
    ConsoleImage::MailFolder,    ConsoleImage::CalendarFolder, ConsoleImage::ContactFolder,
    ConsoleImage::TaskFolder,    ConsoleImage::JournalFolder,  ConsoleImage::NoteFolder,
};

// Angles are in sixteenths of a degree, so 180 * 16 keeps the upper half of the ellipse as
// shoulders. With centre (8, 8) and scale 1.2 the head is centred at y 4.4 with radius 3, and the
// shoulders run from y 8.6 to 14.
void DrawPerson(QPainter& painter, QPointF centre, qreal scale) {
  painter.drawEllipse(QPointF(centre.x(), centre.y() - 3 * scale), 2.5 * scale, 2.5 * scale);
  painter.drawChord(QRectF(centre.x() - 5 * scale, centre.y() + 0.5 * scale, 10 * scale, 9 * scale), 0, 180 * 16);
}

QPixmap Draw(const ImageLook& look) {
  QPixmap pixmap(kSize, kSize);
  // A new pixmap has undefined content; without this the background would not be transparent.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = QColor::fromRgba(look.colour);
  painter.setPen(QPen(colour.darker(150), 1));
  painter.setBrush(colour);
  switch (look.shape) {
    case Shape::Person:
      DrawPerson(painter, QPointF(8, 8), 1.2);
      break;
    case Shape::People:
      DrawPerson(painter, QPointF(10.5, 8), 1.0);
      // Painted second and one pixel lower, so this person stands in front of the other.
      DrawPerson(painter, QPointF(5.5, 9), 1.0);
      break;
    case Shape::Folder: {
      QPainterPath path;
      path.moveTo(1.5, 3.5);
      path.lineTo(6, 3.5);
      path.lineTo(7.5, 5);
      path.lineTo(14.5, 5);
      path.lineTo(14.5, 13.5);
      path.lineTo(1.5, 13.5);
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case Shape::Gear:
      painter.drawEllipse(QPointF(8, 8), 6, 6);
      painter.setBrush(Qt::white);
      painter.drawEllipse(QPointF(8, 8), 2.5, 2.5);
      break;
    case Shape::Box:
      painter.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 1.5, 1.5);
      painter.setPen(QPen(Qt::white, 1));
      painter.drawLine(QPointF(5, 5), QPointF(11, 5));
      painter.drawLine(QPointF(5, 8), QPointF(11, 8));
      break;
  }
  // Comes after the shape so that the arrow lies on top of it, in the upper left corner.
  if (look.arrow) {
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(QPointF(1, 2), QPointF(5, 2));
    painter.drawLine(QPointF(5, 2), QPointF(5, 6));
    painter.drawLine(QPointF(3.5, 4.5), QPointF(5, 6));
    painter.drawLine(QPointF(6.5, 4.5), QPointF(5, 6));
  }
  return pixmap;
}

}  // namespace

QIcon ConsoleIcon(ConsoleImage image) {
  static std::map<ConsoleImage, QIcon> made;
  if (auto found = made.find(image); found != made.end()) return found->second;
  for (const ImageLook& look : kLooks) {
    if (look.image == image) return made.emplace(image, QIcon(Draw(look))).first->second;
  }
  // A value without a row gives a null icon and is not remembered.
  return {};
}

ConsoleImage FolderTypeImage(std::int32_t folderType) {
  // The negative check must come before the cast to size_t, which would turn -1 into a huge index.
  // 5 gives NoteFolder, 6 gives Folders.
  if (folderType < 0 || folderType >= static_cast<std::int32_t>(kFolderTypeImages.size())) {
    return ConsoleImage::Folders;
  }
  return kFolderTypeImages[static_cast<std::size_t>(folderType)];
}

}  // namespace korvel::console
