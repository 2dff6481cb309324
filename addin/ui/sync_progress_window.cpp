// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/sync_progress_window.h"

#include <glog/logging.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "addin/ui/addin_icons.h"
#include "addin/ui/dialog_parts.h"

namespace korvel::addin::ui {
namespace {

// Shows a synchronization run as a window or a tray icon and starts automatic runs from a timer.
// StartSync and OnAutoSyncTimer ask the runner for a run; OnRunStarted, the step and progress
// methods and OnRunFinished then report on it. mode_ records whether the window is shown, in the
// tray, in the tray after a failure, or hidden, and decides what the end of a run does to it. The
// timer stops when a run starts and is set again after a success.
constexpr int kAnimationMs = 400;
constexpr const char* kTrayTip = "Synchronize Progress";
constexpr const char* kDetailsShown = "<< &Details";
constexpr const char* kDetailsHidden = "&Details >>";

QCheckBox* Option(const QString& name, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

// Turns minutes into a timer interval between one minute and the largest int: 0 gives 60000 and 5
// gives 300000. The longest whole number that fits is 35791 minutes; the clamp lets 35792 through,
// whose product of 2147520000 is then cut to 2147483647.
int AutoSyncIntervalMs(std::int64_t minutes) {
  constexpr std::int64_t kMinute = 60000;
  constexpr std::int64_t kLongest = std::numeric_limits<int>::max();
  // Minutes beyond this many would overflow the product; they are clamped all the same.
  const std::int64_t bounded = std::clamp<std::int64_t>(minutes, 1, kLongest / kMinute + 1);
  return static_cast<int>(std::min(bounded * kMinute, kLongest));
}

CSyncProgress::CSyncProgress(CAddinConfig& config, CGIT& git, SyncRunner& runner, TrayIcon& tray, QWidget* parent)
    : QDialog(parent), config_(config), git_(git), runner_(runner), tray_(tray) {
  setObjectName(QStringLiteral("139"));
  setWindowTitle(QStringLiteral("Synchronize"));
  setModal(false);
  windowIcon_ = style()->standardIcon(QStyle::SP_BrowserReload);
  setWindowIcon(windowIcon_);

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("237"));
  icon->setPixmap(windowIcon_.pixmap(32, 32));
  auto* caption = new QLabel(QStringLiteral("Synchronize progress..."), this);
  caption->setObjectName(QStringLiteral("progressCaption"));
  heading->addWidget(icon);
  heading->addWidget(caption, 1);
  layout->addLayout(heading);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("218"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  hide_ = PushButton(QStringLiteral("205"), QStringLiteral("&Hide"), this);
  cancel_ = PushButton(QStringLiteral("206"), QStringLiteral("&Cancel"), this);
  details_ = PushButton(QStringLiteral("207"), QString::fromUtf8(kDetailsShown), this);
  cancel_->setEnabled(false);
  for (QPushButton* button : {hide_, cancel_, details_}) buttons->addWidget(button);
  layout->addLayout(buttons);

  showProgress_ = Option(QStringLiteral("213"), QStringLiteral("&Show progress on synchronization"), this);
  autoHide_ = Option(QStringLiteral("214"), QStringLiteral("&Automatically hide on completion"), this);
  layout->addWidget(showProgress_);
  layout->addWidget(autoHide_);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("219"));
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("Name")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setStretchLastSection(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setIconSize(QSize(16, 16));
  list_->setMinimumHeight(fontMetrics().height() * 8);
  layout->addWidget(list_, 1);

  connect(hide_, &QPushButton::clicked, this, &CSyncProgress::OnHide);
  connect(cancel_, &QPushButton::clicked, this, &CSyncProgress::OnCancelClicked);
  connect(details_, &QPushButton::clicked, this, &CSyncProgress::ToggleDetails);
  connect(showProgress_, &QCheckBox::clicked, this, &CSyncProgress::OnOptionClicked);
  connect(autoHide_, &QCheckBox::clicked, this, &CSyncProgress::OnOptionClicked);
  connect(&tray_, &TrayIcon::doubleClicked, this, &CSyncProgress::ShowWindowMode);
  connect(&tray_, &TrayIcon::showProgressChosen, this, &CSyncProgress::ShowWindowMode);
  connect(&tray_, &TrayIcon::cancelChosen, this, &CSyncProgress::OnCancelClicked);

  autoSync_.setObjectName(QStringLiteral("autoSyncTimer"));
  animation_.setInterval(kAnimationMs);
  connect(&autoSync_, &QTimer::timeout, this, &CSyncProgress::OnAutoSyncTimer);
  connect(&animation_, &QTimer::timeout, this, &CSyncProgress::OnAnimationTimer);

  // setChecked does not raise clicked, so loading the boxes does not run OnOptionClicked and save
  // the settings.
  showProgress_->setChecked(config_.Get(&AddinSettings::showProgress) != 0);
  autoHide_->setChecked(config_.Get(&AddinSettings::autoHide) != 0);
  SetAutoSyncTimer(true);
}

// The tray object is held by reference and not destroyed with this window, so its icon is taken
// away explicitly.
CSyncProgress::~CSyncProgress() { tray_.Remove(); }

// When the runner refuses, the window and tray stay as they are.
void CSyncProgress::StartSync() {
  if (!runner_.StartSync(true)) return;
  if (config_.Get(&AddinSettings::showProgress) != 0) {
    ShowWindowMode();
  } else {
    TrayMode();
  }
}

// Reads the two options again because the settings sheet can change them as well. The tray icon
// and its animation go first, so that no later tick puts a busy picture back while the window is
// shown.
void CSyncProgress::ShowWindowMode() {
  showProgress_->setChecked(config_.Get(&AddinSettings::showProgress) != 0);
  autoHide_->setChecked(config_.Get(&AddinSettings::autoHide) != 0);
  RemoveTrayIcon();
  mode_ = Mode::Shown;
  showNormal();
  raise();
  activateWindow();
}

// Starts the animation from its first picture, and puts the icon up before the window disappears.
void CSyncProgress::TrayMode() {
  frame_ = 0;
  mode_ = Mode::Tray;
  ShowPicture(TrayIcon::Picture::Busy1);
  animation_.start();
  HideToTray();
}

// Without a tray a hidden window would leave the user nothing to bring it back with, so it is
// minimized instead.
void CSyncProgress::HideToTray() {
  if (tray_.IsAvailable()) {
    hide();
  } else {
    showMinimized();
  }
}

// Leaves a shown or hidden window alone. The animation must stop first, or its next tick would
// replace the failure picture.
void CSyncProgress::ShowFailureIcon() {
  if (mode_ != Mode::Tray && mode_ != Mode::TrayFailed) return;
  animation_.stop();
  mode_ = Mode::TrayFailed;
  ShowPicture(TrayIcon::Picture::Failed);
}

void CSyncProgress::ShowPicture(TrayIcon::Picture picture) {
  picture_ = picture;
  if (tray_.IsAvailable()) {
    tray_.Show(picture, QString::fromUtf8(kTrayTip));
    return;
  }
  // With no tray available, the window's own icon carries the picture, which is visible while it
  // is minimized.
  setWindowIcon(picture == TrayIcon::Picture::Failed ? FailureIcon() : BusyIcon(static_cast<int>(picture)));
}

void CSyncProgress::RemoveTrayIcon() {
  animation_.stop();
  tray_.Remove();
  // Undoes the icon change that ShowPicture makes when there is no tray.
  setWindowIcon(windowIcon_);
}

// Shared by the Hide button, the close box and reject. A running synchronization moves to the tray
// and goes on; otherwise the window and any failure icon disappear.
void CSyncProgress::OnHide() {
  if (runActive_) {
    TrayMode();
    return;
  }
  RemoveTrayIcon();
  mode_ = Mode::Hidden;
  hide();
}

// Asks whether the list itself was hidden, not whether it is on screen, so the answer also holds
// while the whole window is hidden.
bool CSyncProgress::detailsShown() const { return !list_->isHidden(); }

// Remembers the height before folding so that unfolding can restore it: with 420 remembered and a
// size hint of 380 the window returns to 420. The layout is activated before each resize so that
// the size hints already reflect the list's new state.
void CSyncProgress::ToggleDetails() {
  if (detailsShown()) {
    fullHeight_ = height();
    list_->hide();
    details_->setText(QString::fromUtf8(kDetailsHidden));
    layout()->activate();
    resize(width(), minimumSizeHint().height());
  } else {
    list_->show();
    details_->setText(QString::fromUtf8(kDetailsShown));
    layout()->activate();
    resize(width(), std::max(fullHeight_, sizeHint().height()));
  }
}

// Stops the timer when asked to or when the add-in is not configured. Otherwise it starts again
// with the full interval, read afresh from the settings.
void CSyncProgress::SetAutoSyncTimer(bool on) {
  if (!on || config_.Get(&AddinSettings::configured) == 0) {
    autoSync_.stop();
    return;
  }
  const int interval = AutoSyncIntervalMs(config_.Read([](const AddinSettings& s) { return s.GetSyncInterval(); }));
  LOG(INFO) << "Auto update elapse: " << interval;
  autoSync_.start(interval);
}

void CSyncProgress::CloseOwnedDialogs() {
  // Direct children only: a dialog opened by one of these dialogs is left to its parent.
  for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible()) dialog->reject();
  }
}

// The returned cookie is the row's index: the first step gets 0, the third 2. Cookies hold for one
// run, since OnRunStarted clears the list and numbering begins again.
int CSyncProgress::AddStep(const QString& text) {
  auto* row = new QTreeWidgetItem(list_, {text});
  row->setIcon(0, StepIcon(StepStatus::Started));
  row->setData(0, kStepStatusRole, static_cast<int>(StepStatus::Started));
  list_->scrollToItem(row);
  return list_->topLevelItemCount() - 1;
}

// A cookie without a row is ignored, and an empty text keeps the one the step was started with.
void CSyncProgress::EndStep(int cookie, StepStatus status, const QString& text) {
  QTreeWidgetItem* row = cookie >= 0 ? list_->topLevelItem(cookie) : nullptr;
  if (row == nullptr) return;
  row->setIcon(0, StepIcon(status));
  row->setData(0, kStepStatusRole, static_cast<int>(status));
  if (!text.isEmpty()) row->setText(0, text);
}

void CSyncProgress::SetLastStepText(const QString& text) {
  const int count = list_->topLevelItemCount();
  if (count > 0) list_->topLevelItem(count - 1)->setText(0, text);
}

// A negative range becomes 0, which Qt draws as a busy bar without a percentage. It also keeps the
// maximum at 0 or above, as the clamp in SetProgressPosition requires.
void CSyncProgress::SetProgressRange(int range) {
  bar_->setRange(0, std::max(range, 0));
  bar_->setValue(0);
}

// QProgressBar ignores values out of range, so they are pinned to the ends: with a maximum of 40,
// 55 shows as 40 and -2 as 0.
void CSyncProgress::SetProgressPosition(int position) { bar_->setValue(std::clamp(position, 0, bar_->maximum())); }

// Stopping the timer keeps an automatic run from coming due during this one. The mode is left to
// whoever started the run.
void CSyncProgress::OnRunStarted() {
  runActive_ = true;
  list_->clear();
  autoSync_.stop();
  cancel_->setEnabled(true);
}

void CSyncProgress::OnRunFinished(RunOutcome outcome) {
  runActive_ = false;
  cancel_->setEnabled(false);
  switch (outcome) {
    case RunOutcome::Succeeded:
      SetAutoSyncTimer(true);
      // A window the user is looking at stays open with its steps unless autoHide is set; in the
      // other modes the tray icon is removed.
      if (mode_ != Mode::Shown || config_.Get(&AddinSettings::autoHide) != 0) {
        RemoveTrayIcon();
        mode_ = Mode::Hidden;
        hide();
      }
      break;
    case RunOutcome::GaveUp:
      RemoveTrayIcon();
      mode_ = Mode::Hidden;
      hide();
      // Giving up ends automatic runs until something sets the timer again, such as a later run
      // that succeeds.
      SetAutoSyncTimer(false);
      break;
    // Does not touch the timer, which OnRunStarted stopped, and a shown window stays open with its
    // steps.
    case RunOutcome::Failed:
      ShowFailureIcon();
      break;
  }
}

void CSyncProgress::closeEvent(QCloseEvent* event) {
  // The event is refused so that Qt does not close the window itself; OnHide decides between tray
  // and hidden.
  event->ignore();
  OnHide();
}

// Escape arrives here, and does not cancel a run.
void CSyncProgress::reject() { OnHide(); }

void CSyncProgress::OnAutoSyncTimer() {
  // The configuration may have been reset, or another run begun, since the timer was started.
  if (config_.Get(&AddinSettings::configured) == 0 || runner_.Busy()) return;
  if (!runner_.StartSync(false)) return;
  // A shown window keeps showing the new run; a hidden one, or one with a failure icon, goes to
  // the busy tray icon.
  if (mode_ != Mode::Shown) TrayMode();
}

void CSyncProgress::OnAnimationTimer() {
  // Cycles through 0, 1, 2 and back to 0, so the cast below needs the three busy pictures to have
  // these values.
  frame_ = (frame_ + 1) % 3;
  ShowPicture(static_cast<TrayIcon::Picture>(frame_));
}

// Brings the window up first, also when chosen from the tray, so that the user sees the run end.
// This is a request: Cancel stays enabled until OnRunFinished.
void CSyncProgress::OnCancelClicked() {
  ShowWindowMode();
  runner_.RequestAbort();
}

// A click on either box stores both. A failed save is only logged, and the new values stay in
// effect in the config object.
void CSyncProgress::OnOptionClicked() {
  config_.Set(&AddinSettings::showProgress, showProgress_->isChecked() ? 1 : 0);
  config_.Set(&AddinSettings::autoHide, autoHide_->isChecked() ? 1 : 0);
  if (config_.Save(git_) != 0) LOG(WARNING) << "The progress window's options could not be saved";
}

}  // namespace korvel::addin::ui
