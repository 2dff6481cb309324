// SPDX-License-Identifier: Apache-2.0
#include "console/console_icons.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "console/page_builders.h"

namespace korvel::console {

namespace {

// Paints the console's icons and page images with QPainter instead of loading image files. The
// drawing helpers use fixed coordinates on a transparent 32 by 32 canvas, and the banner has its
// own size. TreeIcon and CommandIcon look up a drawing by image or name and keep the icon in a
// static hash, so later calls reuse it, while PageImage and ApplicationIcon draw anew on each
// call. The hashes have no lock and pixmaps belong to the GUI thread, so calls must come from
// there, once the application object exists.
constexpr int kIconSize = 32;

QPixmap Canvas(int width = kIconSize, int height = kIconSize) {
  QPixmap pixmap(width, height);
  // A new QPixmap has undefined contents, so it must be cleared before shapes are drawn that leave
  // parts of it uncovered.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// The point at is the middle of the body's top edge, with the head above it. For (16, 16) at scale
// 1.1 the head spans y 2.8 to 13.8 and the body 16 to 29.2, which fits the canvas. The painter's
// pen and brush stay changed afterwards.
void DrawPerson(QPainter& p, QPointF at, qreal scale, const QColor& color) {
  p.setBrush(color);
  p.setPen(color.darker(140));
  p.drawEllipse(QPointF(at.x(), at.y() - 7 * scale), 5 * scale, 5 * scale);
  QPainterPath body;
  body.addRoundedRect(QRectF(at.x() - 9 * scale, at.y(), 18 * scale, 12 * scale), 5 * scale, 5 * scale);
  p.drawPath(body);
}

QPixmap PersonPixmap(const QColor& color, bool badge) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawPerson(p, {16, 16}, 1.1, color);
  // Drawn after the person so that it lies on top; centre 25 and radius 6 keep it between 19 and
  // 31, inside the canvas.
  if (badge) {
    p.setBrush(QColor(230, 170, 30));
    p.setPen(QColor(150, 100, 10));
    p.drawEllipse(QPointF(25, 25), 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(22.5, 25), QPointF(27.5, 25));
  }
  return pixmap;
}

QPixmap GroupPixmap() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The smaller figure goes first, so the larger one overlaps it and appears in front.
  DrawPerson(p, {11, 15}, 0.85, QColor(120, 160, 210));
  DrawPerson(p, {21, 18}, 0.95, QColor(60, 110, 180));
  return pixmap;
}

QPixmap FolderPixmap(const QColor& color, const QString& mark) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(color.darker(150));
  p.setBrush(color.lighter(115));
  // The tab reaches down to y 12 but the body starts at 9, so drawing the body second hides the
  // tab's lower edge and joins the two.
  p.drawRoundedRect(QRectF(3, 6, 12, 6), 2, 2);
  p.setBrush(color);
  p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  if (!mark.isEmpty()) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 10, 26, 17), Qt::AlignCenter, mark);
  }
  return pixmap;
}

QPixmap ServerPixmap() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Units are 7.5 high and 8.5 apart, leaving a gap of 1; the last spans 21 to 28.5. The lamp's
  // 7.75 is the first unit's middle, 4 + 3.75.
  for (int i = 0; i < 3; ++i) {
    p.setPen(QColor(50, 60, 80));
    p.setBrush(QColor(90, 105, 135));
    p.drawRoundedRect(QRectF(5, 4 + i * 8.5, 22, 7.5), 2, 2);
    p.setBrush(QColor(120, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(22, 7.75 + i * 8.5), 1.6, 1.6);
  }
  return pixmap;
}

QPixmap GearPixmap(const QColor& color) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // With the origin in the centre, each rotate turns the next tooth around it. Eight turns of 45
  // degrees make a full circle, and the disc of radius 10 then covers the teeth's inner ends,
  // leaving 4 units showing.
  p.translate(16, 16);
  p.setPen(color.darker(150));
  p.setBrush(color);
  for (int i = 0; i < 8; ++i) {
    p.drawRoundedRect(QRectF(-3, -14, 6, 8), 1.5, 1.5);
    p.rotate(45);
  }
  p.drawEllipse(QPointF(0, 0), 10, 10);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(0, 0), 4, 4);
  return pixmap;
}

QPixmap BadgePixmap(const QColor& color, const QString& glyph) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, kIconSize);
  gradient.setColorAt(0, color.lighter(130));
  gradient.setColorAt(1, color);
  p.setPen(color.darker(140));
  p.setBrush(gradient);
  p.drawEllipse(QRectF(2, 2, 28, 28));
  QFont font;
  font.setBold(true);
  // Longer glyphs get a smaller font to fit the disc; size counts UTF-16 units, so a surrogate
  // pair also counts as longer.
  font.setPixelSize(glyph.size() > 1 ? 11 : 17);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, glyph);
  return pixmap;
}

QPixmap ErrorPixmap() { return BadgePixmap(QColor(200, 40, 40), QStringLiteral("!")); }

QPixmap TreePixmap(TreeImage image) {
  switch (image) {
    case TreeImage::User: return PersonPixmap(QColor(70, 120, 190), false);
    case TreeImage::Group: return GroupPixmap();
    case TreeImage::PublicFolders: return FolderPixmap(QColor(220, 170, 60), {});
    case TreeImage::MailFolder: return FolderPixmap(QColor(70, 130, 200), QStringLiteral("@"));
    case TreeImage::CalendarFolder: return FolderPixmap(QColor(200, 90, 70), QStringLiteral("31"));
    case TreeImage::ContactFolder: return FolderPixmap(QColor(90, 160, 90), QStringLiteral("C"));
    case TreeImage::TaskFolder: return FolderPixmap(QColor(150, 110, 190), QStringLiteral("\u2713"));
    case TreeImage::JournalFolder: return FolderPixmap(QColor(170, 120, 70), QStringLiteral("J"));
    case TreeImage::NoteFolder: return FolderPixmap(QColor(210, 190, 60), QStringLiteral("N"));
    case TreeImage::Settings: return GearPixmap(QColor(130, 140, 160));
    case TreeImage::Server: return ServerPixmap();
    case TreeImage::SystemCheckedUser: return PersonPixmap(QColor(70, 120, 190), true);
    case TreeImage::Error: return ErrorPixmap();
  }
  // A value without a case, such as one cast from an unexpected number, still gets a visible
  // image.
  return ErrorPixmap();
}

QPixmap BannerPixmap() {
  QPixmap pixmap(258, 73);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 258, 73);
  gradient.setColorAt(0, QColor(40, 80, 140));
  gradient.setColorAt(1, QColor(110, 160, 215));
  // Covers the whole pixmap, which is why this one needs no transparent fill first.
  p.fillRect(pixmap.rect(), gradient);
  p.drawPixmap(12, 20, ServerPixmap());
  QFont font;
  font.setBold(true);
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(54, 12, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvel"));
  font.setBold(false);
  font.setPixelSize(13);
  p.setFont(font);
  p.drawText(QRect(54, 38, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Administrator"));
  return pixmap;
}

}  // namespace

QIcon TreeIcon(TreeImage image) {
  static QHash<int, QIcon> cache;
  auto found = cache.find(static_cast<int>(image));
  // insert returns an iterator to the new entry, so found is valid on both paths.
  if (found == cache.end()) found = cache.insert(static_cast<int>(image), QIcon(TreePixmap(image)));
  return *found;
}

TreeImage FolderImage(int folderType) {
  if (folderType < 0 || folderType > 5) return TreeImage::PublicFolders;
  // Adds the type to MailFolder's value, so TreeImage must keep its six folder images consecutive
  // and in folder type order: 0 gives MailFolder, 5 the image five places on.
  return static_cast<TreeImage>(static_cast<int>(TreeImage::MailFolder) + folderType);
}

QIcon CommandIcon(const QString& name) {
  static QHash<QString, QIcon> cache;
  auto found = cache.find(name);
  if (found != cache.end()) return *found;
  struct Badge {
    const char* name;
    QColor color;
    const char* glyph;
  };
  static const Badge kBadges[] = {
      {"refresh", QColor(60, 140, 200), "\u21bb"}, {"start", QColor(40, 150, 70), "\u25b6"},
      {"stop", QColor(190, 50, 50), "\u25a0"},     {"exit", QColor(120, 120, 130), "\u2715"},
      {"help", QColor(60, 110, 190), "?"},         {"home", QColor(60, 140, 120), "\u2302"},
      {"about", QColor(80, 100, 170), "i"},        {"compact", QColor(150, 110, 60), "\u21f2"},
      {"import", QColor(70, 130, 170), "\u21e9"},  {"export", QColor(70, 150, 110), "\u21e7"},
      {"new", QColor(60, 150, 80), "+"},           {"delete", QColor(190, 60, 60), "\u2212"},
      {"properties", QColor(100, 110, 140), "\u2261"}, {"update", QColor(60, 140, 200), "\u23f2"},
      {"server", QColor(90, 105, 135), "S"},       {"logging", QColor(120, 120, 70), "L"},
      {"sync", QColor(60, 150, 150), "\u21c4"},    {"security", QColor(170, 130, 40), "\u26bf"},
  };
  QIcon icon;
  if (name == QLatin1String("user")) icon = TreeIcon(TreeImage::User);
  else if (name == QLatin1String("group")) icon = TreeIcon(TreeImage::Group);
  else if (name == QLatin1String("folders")) icon = TreeIcon(TreeImage::PublicFolders);
  else if (name == QLatin1String("settings")) icon = TreeIcon(TreeImage::Settings);
  // Runs after the tree names and without a break, so a badge given one of those four names would
  // replace the tree icon.
  for (const Badge& badge : kBadges) {
    if (name == QLatin1String(badge.name)) icon = QIcon(BadgePixmap(badge.color, QString::fromUtf8(badge.glyph)));
  }
  // Unknown names get the error badge, and it is cached under that name like any other result.
  if (icon.isNull()) icon = QIcon(ErrorPixmap());
  cache.insert(name, icon);
  return icon;
}

QPixmap PageImage(const QString& name) {
  if (name == QLatin1String(page_image::kTitleBanner)) return BannerPixmap();
  // The shapes have fixed coordinates for the 32 pixel canvas, so the small image is drawn at full
  // size and smoothly scaled down to 20.
  if (name == QLatin1String(page_image::kUsers)) return PersonPixmap(QColor(70, 120, 190), false).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (name == QLatin1String(page_image::kFolder)) return FolderPixmap(QColor(220, 170, 60), {}).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (name == QLatin1String(page_image::kDatabase)) return ErrorPixmap().scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (name == QLatin1String(page_image::kDot)) {
    QPixmap pixmap = Canvas(10, 10);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(49, 98, 156));
    p.setPen(Qt::NoPen);
    // The margin of 1 pixel leaves room for the smoothed edge.
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return pixmap;
  }
  // An unknown name gives a null pixmap here, unlike CommandIcon, which shows the error badge.
  return {};
}

// Holds a single 32 pixel image; QIcon scales down but not up, so larger requests do not enlarge
// it.
QIcon ApplicationIcon() { return QIcon(ServerPixmap()); }

}  // namespace korvel::console
