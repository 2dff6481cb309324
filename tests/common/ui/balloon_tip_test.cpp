// SPDX-License-Identifier: Apache-2.0
#include "common/ui/balloon_tip.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "common/ui/qt_message_boxes.h"

namespace korvel::common::ui {
namespace {

// The balloon is driven with Qt events on a small dialog, and the tests check what it shows, what
// hides it and which input still reaches the dialog. ShowBalloon, HideBalloon and ShownBalloon
// work on one shared current balloon, and ShownBalloon gives null when there is none. Label reads
// one of its labels by object name and returns a marker text when the balloon or label is absent,
// so a failed comparison says which was lacking. The fixture builds the dialog before a test and
// hides the balloon before destroying it.
QString Label(const char* name) {
  QWidget* balloon = ShownBalloon();
  if (balloon == nullptr) return QStringLiteral("<no balloon>");
  const auto* label = balloon->findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no label>");
}

// A dialog as the windows that use balloons have them: two fields, OK as the default button
// and Cancel, on screen and active.
class BalloonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = std::make_unique<QDialog>();
    dialog_->setObjectName("dialog");
    auto* layout = new QHBoxLayout(dialog_.get());
    name_ = new QLineEdit(dialog_.get());
    name_->setObjectName("1002");
    other_ = new QLineEdit(dialog_.get());
    other_->setObjectName("1000");
    ok_ = new QPushButton("OK", dialog_.get());
    // As the default button, OK is clicked by Return in a field; the key test depends on that to
    // see whether Return was swallowed.
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Cancel", dialog_.get());
    QObject::connect(ok_, &QPushButton::clicked, dialog_.get(), &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog_.get(), &QDialog::reject);
    for (QWidget* widget : {static_cast<QWidget*>(name_), static_cast<QWidget*>(other_),
                            static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel)}) {
      layout->addWidget(widget);
    }
    dialog_->show();
    dialog_->activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus is set after this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    name_->setFocus();
  }

  void TearDown() override {
    // The balloon goes first, while the control it points at still exists.
    HideBalloon();
    dialog_.reset();
  }

  void Show(const QString& text = "This name is already in use.") {
    ShowBalloon({name_, "User Name", text, MessageIcon::Warning, 0});
  }

  std::unique_ptr<QDialog> dialog_;
  // The dialog owns these widgets through Qt's parent links; the pointers here only borrow them.
  QLineEdit* name_ = nullptr;
  QLineEdit* other_ = nullptr;
  QPushButton* ok_ = nullptr;
};

TEST_F(BalloonTest, ShowsTitleIconAndTextBelowTheControl) {
  Show("Please enter User Name.      ");
  QWidget* balloon = ShownBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(Label("BalloonTitle"), "User Name");
  // The trailing spaces are shown as given, not trimmed.
  EXPECT_EQ(Label("BalloonText"), "Please enter User Name.      ");
  EXPECT_NE(balloon->findChild<QLabel*>("BalloonIcon"), nullptr);
  // The stem's tip touches the middle of the control's bottom edge.
  const QRect control(name_->mapToGlobal(QPoint(0, 0)), name_->size());
  // QRect::bottom() is top + height - 1, so a field 20 pixels high at y = 100 has its bottom at
  // 119, and the balloon's top row lies on that row.
  EXPECT_EQ(balloon->geometry().top(), control.bottom());
  EXPECT_LT(balloon->geometry().left(), control.center().x());
  EXPECT_GT(balloon->geometry().right(), control.center().x());
  // It never takes the focus from the field.
  EXPECT_TRUE(name_->hasFocus());
}

TEST_F(BalloonTest, ASecondShowReplacesTheFirst) {
  Show("first");
  // QPointer becomes null when its widget is destroyed, which lets the test watch the old balloon
  // go.
  QPointer<QWidget> first = ShownBalloon();
  ShowBalloon({other_, "Full Name", "second", MessageIcon::Error, 0});
  ASSERT_NE(ShownBalloon(), nullptr);
  EXPECT_NE(ShownBalloon(), first.data());
  EXPECT_EQ(Label("BalloonText"), "second");
  EXPECT_EQ(Label("BalloonTitle"), "Full Name");
  // The replaced balloon is deleted through a deferred event. No event loop runs here, so the
  // event is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  // The search starts at the dialog, so the balloon has to be among its descendants.
  EXPECT_EQ(dialog_->findChildren<QWidget*>("BalloonTip").size(), 1);
}

TEST_F(BalloonTest, NothingIsShownWithoutAControlOrAText) {
  Show("kept");
  // Without a control nothing happens at all: the balloon shown stays.
  ShowBalloon({nullptr, "Title", "text", MessageIcon::Error, 0});
  EXPECT_EQ(Label("BalloonText"), "kept");
  // An empty text removes the balloon shown and shows none.
  ShowBalloon({name_, "Title", "", MessageIcon::Error, 0});
  EXPECT_EQ(ShownBalloon(), nullptr);
}

TEST_F(BalloonTest, LongTextsAreCutToWhatTheBalloonHolds) {
  ShowBalloon({name_, QString(600, 'T'), QString(5000, 'x'), MessageIcon::None, 0});
  EXPECT_EQ(Label("BalloonText").size(), kBalloonTextLimit);
  EXPECT_EQ(Label("BalloonTitle").size(), kBalloonTitleLimit);
  // With MessageIcon::None no icon label is created at all, rather than an empty one.
  EXPECT_EQ(ShownBalloon()->findChild<QLabel*>("BalloonIcon"), nullptr);
}

// Each key of the table: whether the balloon stays, and whether the key reached the field or
// the dialog's buttons.
TEST_F(BalloonTest, KeysHideAndPassAsTheKeyTableSays) {
  struct Case {
    Qt::Key key;  // sent as the character when it is a letter
    Qt::KeyboardModifiers modifiers;
    bool balloonStays;
    QString typed;  // the field's text afterwards
  };
  const Case cases[] = {
      {Qt::Key_Shift, Qt::ShiftModifier, true, ""},
      {Qt::Key_Control, Qt::ControlModifier, true, ""},
      {Qt::Key_Alt, Qt::AltModifier, true, ""},
      {Qt::Key_A, Qt::NoModifier, false, "a"},
      {Qt::Key_A, Qt::ShiftModifier, false, "A"},
      {Qt::Key_Backspace, Qt::NoModifier, false, "ab"},  // the field held "abc"
      {Qt::Key_Return, Qt::NoModifier, false, ""},
      {Qt::Key_Enter, Qt::KeypadModifier, false, ""},
      {Qt::Key_Escape, Qt::NoModifier, false, ""},
      {Qt::Key_Tab, Qt::NoModifier, false, ""},
      {Qt::Key_Backtab, Qt::ShiftModifier, false, ""},
      {Qt::Key_Left, Qt::NoModifier, false, ""},
      {Qt::Key_Down, Qt::NoModifier, false, ""},
      {Qt::Key_F1, Qt::NoModifier, false, ""},
      {Qt::Key_F24, Qt::NoModifier, false, ""},
  };
  QSignalSpy okClicks(ok_, &QPushButton::clicked);
  for (const Case& c : cases) {
    SCOPED_TRACE(QTest::toString(QKeySequence(c.key | c.modifiers).toString()));
    // Backspace starts from "abc" so that its effect can be seen: "ab" afterwards proves that the
    // key hid the balloon and still reached the field.
    name_->setText(c.key == Qt::Key_Backspace ? "abc" : "");
    name_->setFocus();
    Show();
    if (c.key >= Qt::Key_A && c.key <= Qt::Key_Z) {
      // Key_A with Shift gives 0 + 'A', which is "A"; without Shift it gives "a".
      const char letter = static_cast<char>(c.key - Qt::Key_A + ((c.modifiers & Qt::ShiftModifier) ? 'A' : 'a'));
      QTest::keyClick(name_, letter, c.modifiers);
    } else {
      QTest::keyClick(name_, c.key, c.modifiers);
    }
    EXPECT_EQ(ShownBalloon() != nullptr, c.balloonStays);
    EXPECT_EQ(name_->text(), c.typed);
    EXPECT_TRUE(name_->hasFocus());
    EXPECT_TRUE(dialog_->isVisible());
    // 0 is also QDialog::Rejected, so this catches an accept only. A reject through Escape would
    // show in the visibility check above.
    EXPECT_EQ(dialog_->result(), 0);
    // The modifier rows leave the balloon up, so it is removed before the next row changes the
    // field.
    HideBalloon();
  }
  // Return and Enter were among the keys, so no click means that they were swallowed before the
  // default button saw them.
  EXPECT_EQ(okClicks.count(), 0);
  // Without a balloon the same keys do their usual work again.
  name_->setText("");
  QTest::keyClick(name_, Qt::Key_Return);
  // The click now arrives, so the zero above was the balloon's doing and not a dead connection.
  EXPECT_EQ(okClicks.count(), 1);
}

TEST_F(BalloonTest, ASwallowedKeyTriggersNoShortcut) {
  int presses = 0;
  QShortcut shortcut(QKeySequence(Qt::Key_F5), dialog_.get());
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++presses; });
  Show();
  // The first F5 is used up by hiding the balloon; the second one reaches the shortcut.
  QTest::keyClick(name_, Qt::Key_F5);
  EXPECT_EQ(ShownBalloon(), nullptr);
  EXPECT_EQ(presses, 0);
  QTest::keyClick(name_, Qt::Key_F5);
  EXPECT_EQ(presses, 1);
}

TEST_F(BalloonTest, MouseWheelMenusAndWindowChangesHideIt) {
  Show();
  QTest::mouseClick(other_, Qt::LeftButton);
  EXPECT_EQ(ShownBalloon(), nullptr);

  Show();
  // Only the press is sent before the check, so hiding must not wait for the release. The release
  // follows to leave the button state balanced.
  QTest::mousePress(ok_, Qt::RightButton);
  EXPECT_EQ(ShownBalloon(), nullptr);
  QTest::mouseRelease(ok_, Qt::RightButton);

  Show();
  // An angle delta of 120 is one notch of an ordinary wheel.
  QWheelEvent wheel(QPointF(5, 5), other_->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event before it returns, so the check needs no wait.
  QApplication::sendEvent(other_, &wheel);
  EXPECT_EQ(ShownBalloon(), nullptr);

  Show();
  QMenu menu;
  menu.addAction("Item");
  // popup returns at once, unlike exec, so the check runs while the menu is open.
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(ShownBalloon(), nullptr);
  menu.close();

  Show();
  dialog_->hide();
  EXPECT_EQ(ShownBalloon(), nullptr);
}

TEST_F(BalloonTest, FocusMovesInsideTheWindowKeepItAndTheControlGoingRemovesIt) {
  Show();
  other_->setFocus();  // a dialog puts the focus on the field it names
  EXPECT_NE(ShownBalloon(), nullptr);
  // Deleting a child takes it out of its parent's list, so the dialog will not delete it again.
  // The balloon has to go during this call, as no events are processed before the check.
  delete name_;
  name_ = nullptr;
  EXPECT_EQ(ShownBalloon(), nullptr);
}

TEST_F(BalloonTest, AnotherWindowTakingTheFocusHidesIt) {
  Show();
  // Without a parent this field is a window of its own.
  QLineEdit elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  elsewhere.setFocus();
  // Activation comes from the window system at some later time, so the test polls for up to 10
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(ShownBalloon() == nullptr, 10000);
}

TEST_F(BalloonTest, ATimeOutHidesIt) {
  // The last value is the time-out; the other tests pass 0 and hide the balloon by other means.
  ShowBalloon({name_, "Server", "Connect failed!", MessageIcon::Error, 1});
  ASSERT_NE(ShownBalloon(), nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(ShownBalloon() == nullptr, 20000);
}

TEST_F(BalloonTest, QtMessageBoxesShowsAndHidesTheBalloon) {
  QtMessageBoxes boxes;
  boxes.balloon({name_, "User Name", "shown", MessageIcon::Warning, 0});
  // Label looks at ShownBalloon, so the message boxes object works on the same balloon as the free
  // functions.
  EXPECT_EQ(Label("BalloonText"), "shown");
  boxes.hideBalloon();
  EXPECT_EQ(ShownBalloon(), nullptr);
}

}  // namespace
}  // namespace korvel::common::ui
