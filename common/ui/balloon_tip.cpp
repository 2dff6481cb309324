// SPDX-License-Identifier: Apache-2.0
#include "common/ui/balloon_tip.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <array>

namespace korvel::common::ui {
namespace {

// Keys that hide the balloon and go no further: a person pressing them while a balloon is
// shown means "I saw it", not "press the default button" or "leave the field".
struct KeyRange {
  int first;
  int last;
};
constexpr std::array kSwallowedKeys{
    KeyRange{Qt::Key_Tab, Qt::Key_Backtab},    // Tab, and Shift+Tab as Qt reports it
    KeyRange{Qt::Key_Return, Qt::Key_Enter},   // Enter on the main keys and the keypad
    KeyRange{Qt::Key_Escape, Qt::Key_Escape},
    KeyRange{Qt::Key_Left, Qt::Key_Down},      // the four arrows
    KeyRange{Qt::Key_F1, Qt::Key_F24},
};
// Modifiers pressed on their own keep the balloon (Shift+letter must type the capital letter
// after the balloon went).
constexpr std::array kKeptKeys{
    KeyRange{Qt::Key_Shift, Qt::Key_Control},
    KeyRange{Qt::Key_Alt, Qt::Key_Alt},
    KeyRange{Qt::Key_AltGr, Qt::Key_AltGr},
};

bool InRanges(int key, const auto& ranges) {
  for (const KeyRange& range : ranges) {
    if (key >= range.first && key <= range.last) return true;
  }
  return false;
}

constexpr int kStemHeight = 12;
constexpr int kStemWidth = 16;
constexpr int kStemInset = 18;  // from the body's edge to the stem's middle
constexpr int kCornerRadius = 6;
constexpr int kBodyPadding = 8;

// Cuts text to at most limit characters without splitting a surrogate pair.
QString Cut(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  int end = limit;
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

QStyle::StandardPixmap PixmapOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QStyle::SP_MessageBoxInformation;
    case MessageIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case MessageIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    case MessageIcon::Question:
      return QStyle::SP_MessageBoxQuestion;
    case MessageIcon::None:
      break;
  }
  return QStyle::SP_CustomBase;
}

class BalloonTip final : public QWidget {
 public:
  BalloonTip(QWidget* control, const QString& title, const QString& text, MessageIcon icon);
  ~BalloonTip() override;

  // Places the balloon at control, shows it and starts watching what the person does.
  void Present(const QWidget& control, int timeoutSeconds);
  // Hides the balloon and lets it go; safe to call more than once.
  void Dismiss();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool HandleKey(QEvent* event);
  void Place(const QWidget& control);
  QPainterPath Outline() const;

  QPointer<QWidget> window_;  // the control's window
  bool stemOnTop_ = true;     // the balloon lies below the control
  int stemX_ = kStemInset;    // the stem's middle, in the balloon's coordinates
  bool dismissed_ = false;
};

QPointer<BalloonTip>& Shown() {
  static QPointer<BalloonTip> shown;
  return shown;
}

BalloonTip::BalloonTip(QWidget* control, const QString& title, const QString& text, MessageIcon icon)
    : QWidget(control->window(), Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      window_(control->window()) {
  setObjectName(QStringLiteral("BalloonTip"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);

  auto* layout = new QGridLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setHorizontalSpacing(6);
  int column = 0;
  if (icon != MessageIcon::None) {
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("BalloonIcon"));
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(PixmapOf(icon), nullptr, this).pixmap(size, size));
    layout->addWidget(iconLabel, 0, column++, Qt::AlignTop);
  }
  auto* titleLabel = new QLabel(Cut(title, kBalloonTitleLimit), this);
  titleLabel->setObjectName(QStringLiteral("BalloonTitle"));
  titleLabel->setTextFormat(Qt::PlainText);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  titleLabel->setVisible(!titleLabel->text().isEmpty());
  layout->addWidget(titleLabel, 0, column, Qt::AlignLeft | Qt::AlignVCenter);
  layout->setColumnStretch(column, 1);  // the text's width goes to the title's column

  auto* textLabel = new QLabel(Cut(text, kBalloonTextLimit), this);
  textLabel->setObjectName(QStringLiteral("BalloonText"));
  textLabel->setTextFormat(Qt::PlainText);
  // Texts keep their own line breaks; only a line wider than half the screen is wrapped.
  const QScreen* screen = control->screen();
  const int widest = screen ? screen->availableGeometry().width() / 2 : 480;
  if (textLabel->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, textLabel->text()).width() > widest) {
    textLabel->setWordWrap(true);
    textLabel->setFixedWidth(widest);
  }
  layout->addWidget(textLabel, 1, 0, 1, column + 1);

  connect(control, &QObject::destroyed, this, &BalloonTip::Dismiss);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && now->window() != window_) Dismiss();
  });
}

BalloonTip::~BalloonTip() { qApp->removeEventFilter(this); }

void BalloonTip::Present(const QWidget& control, int timeoutSeconds) {
  Place(control);
  show();
  qApp->installEventFilter(this);
  if (timeoutSeconds > 0) QTimer::singleShot(timeoutSeconds * 1000, this, &BalloonTip::Dismiss);
}

void BalloonTip::Dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  qApp->removeEventFilter(this);
  if (Shown() == this) Shown() = nullptr;
  hide();
  deleteLater();
}

void BalloonTip::Place(const QWidget& control) {
  const QScreen* screen = control.screen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
  const QRect target(control.mapToGlobal(QPoint(0, 0)), control.size());

  // Below the control first, above it when the screen has no room there.
  stemOnTop_ = true;
  layout()->setContentsMargins(kBodyPadding, kBodyPadding + kStemHeight, kBodyPadding, kBodyPadding);
  QSize size = layout()->totalSizeHint();
  QPoint tip(target.center().x(), target.bottom());
  if (tip.y() + size.height() > available.bottom() && target.top() - size.height() >= available.top()) {
    stemOnTop_ = false;
    layout()->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding + kStemHeight);
    size = layout()->totalSizeHint();
    tip = QPoint(target.center().x(), target.top());
  }
  int left = tip.x() - kStemInset;
  left = std::max(available.left(), std::min(left, available.right() - size.width()));
  const int top = stemOnTop_ ? tip.y() : tip.y() - size.height();
  const int stemMin = kStemWidth / 2 + kCornerRadius;
  stemX_ = std::clamp(tip.x() - left, stemMin, std::max(stemMin, size.width() - stemMin));
  setGeometry(QRect(QPoint(left, top), size));
  setMask(QRegion(Outline().toFillPolygon().toPolygon()));
}

QPainterPath BalloonTip::Outline() const {
  const QRectF body = stemOnTop_ ? QRectF(0, kStemHeight, width() - 1, height() - kStemHeight - 1)
                                 : QRectF(0, 0, width() - 1, height() - kStemHeight - 1);
  QPainterPath path;
  path.addRoundedRect(body, kCornerRadius, kCornerRadius);
  QPainterPath stem;
  const qreal baseY = stemOnTop_ ? body.top() + 1 : body.bottom() - 1;
  const qreal tipY = stemOnTop_ ? 0 : height() - 1;
  stem.moveTo(stemX_ - kStemWidth / 2.0, baseY);
  stem.lineTo(stemX_, tipY);
  stem.lineTo(stemX_ + kStemWidth / 2.0, baseY);
  stem.closeSubpath();
  return path.united(stem);
}

void BalloonTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.drawPath(Outline());
}

bool BalloonTip::HandleKey(QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (BalloonKeyActionFor(key->key())) {
    case BalloonKeyAction::kKeep:
      return false;
    case BalloonKeyAction::kHideAndPass:
      Dismiss();
      return false;
    case BalloonKeyAction::kHideAndSwallow:
      // The shortcut check comes first: claiming the key there keeps it from any shortcut
      // (Escape closing, Enter accepting), and the key press that follows is swallowed.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
      } else {
        Dismiss();
      }
      return true;
  }
  return false;
}

bool BalloonTip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      return HandleKey(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      Dismiss();
      return false;
    case QEvent::Show:
      if (qobject_cast<QMenu*>(watched) != nullptr) Dismiss();
      return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::Close:
      if (watched == window_) Dismiss();
      return false;
    case QEvent::Move:
    case QEvent::Resize:
      // Only the person moves or sizes a window through the window system; a layout that
      // grows the window does not count.
      if (watched == window_ && event->spontaneous()) Dismiss();
      return false;
    default:
      return false;
  }
}

}  // namespace

BalloonKeyAction BalloonKeyActionFor(int qtKey) {
  if (InRanges(qtKey, kSwallowedKeys)) return BalloonKeyAction::kHideAndSwallow;
  if (InRanges(qtKey, kKeptKeys)) return BalloonKeyAction::kKeep;
  return BalloonKeyAction::kHideAndPass;
}

void ShowBalloon(const BalloonRequest& request) {
  if (request.control.isNull()) return;
  HideBalloon();
  if (request.text.isEmpty()) return;
  QWidget& control = *request.control;
  auto* balloon = new BalloonTip(&control, request.title, request.text, request.icon);
  Shown() = balloon;
  balloon->Present(control, request.timeoutSeconds);
}

void HideBalloon() {
  if (BalloonTip* shown = Shown().data()) shown->Dismiss();
}

QWidget* ShownBalloon() { return Shown().data(); }

}  // namespace korvel::common::ui
