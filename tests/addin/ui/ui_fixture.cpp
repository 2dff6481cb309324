// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/ui/ui_fixture.h"

#include <algorithm>

#include "tests/support/ui/wait_for_events.h"

namespace korvel::addin::ui::testing {
namespace {

namespace store = platform::store;

}  // namespace

ServerConnectionOptions TestConnectionOptions() {
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = std::chrono::seconds(10);
  return options;
}

WindowsHarness::WindowsHarness() {
  // The logon comes first, because the default store and its root folder are taken from the
  // session in the lines below.
  session.Logon(user.home() + "/store.db");
  git.InitGIT();
  git.RegisterStore(session.Stores().DefaultStore());
  git.RegisterRootFolder(session.Stores().DefaultStore().RootFolder());
}

int WindowsHarness::StoredConfigured() {
  const store::Value value =
      session.Stores().DefaultStore().RootFolder().Fields(store::DaslName(settings_tag::kConfigured));
  // A field that is missing or of another type gives a null pointer here and so -1, distinct from
  // a stored 0.
  const auto* flag = std::get_if<std::int16_t>(&value);
  return flag ? *flag : -1;
}

std::vector<std::string> WindowsHarness::Balloons() const {
  std::vector<std::string> balloons;
  for (const korvel::test::ShownMessage& shown : messages.shown())
    if (shown.kind == korvel::test::ShownMessage::Kind::Balloon)
      balloons.push_back((shown.objectName + ": " + shown.title + ": " + shown.text).toStdString());
  return balloons;
}

std::vector<std::string> WindowsHarness::Boxes() const {
  std::vector<std::string> boxes;
  for (const korvel::test::ShownMessage& shown : messages.shown())
    if (shown.kind == korvel::test::ShownMessage::Kind::Box) boxes.push_back(shown.objectName.toStdString());
  return boxes;
}

void ClickBox(QWidget* box) {
  // Aims 8 pixels from the left edge at mid-height, or at the middle of a box narrower than 16: a
  // width of 10 gives 5.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(std::min(8, box->width() / 2), box->height() / 2));
}

namespace {

// The editor of a spin box or an editable combo box: its box lays it out.
bool InsideABox(const QWidget* control) {
  // Looks at the direct parent only. inherits() goes by class name and accepts subclasses, so
  // QSpinBox and QDoubleSpinBox both count.
  const QWidget* parent = control->parentWidget();
  return parent != nullptr && (parent->inherits("QAbstractSpinBox") || parent->inherits("QComboBox"));
}

}  // namespace

std::vector<QString> TabOrder(QWidget* root) {
  std::vector<QString> order;
  QWidget* at = root;
  // The focus chain is a ring, so the walk normally ends on coming back to root. The bound keeps a
  // chain that never returns there from hanging the test.
  for (int guard = 0; guard < 1000; ++guard) {
    at = at->nextInFocusChain();
    if (at == root) break;
    // The chain also holds hidden, disabled and click-only widgets, which Tab passes over. The
    // policy is a bit test: StrongFocus contains TabFocus, ClickFocus does not.
    if (!root->isAncestorOf(at) || !at->isVisibleTo(root) || !at->isEnabled() || !(at->focusPolicy() & Qt::TabFocus))
      continue;
    QWidget* control = at;
    // The line edit inside a spin box or an editable combo box stands for its box.
    if (InsideABox(control)) control = control->parentWidget();
    const QString name = control->objectName();
    // A spin box and its editor follow each other in the chain and now have the same name, so the
    // repeat is dropped. Only neighbours are compared; a name that returns later is listed again.
    if (order.empty() || order.back() != name) order.push_back(name);
  }
  return order;
}

std::vector<QString> Squeezed(QWidget* window) {
  std::vector<QString> squeezed;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!control->isVisibleTo(window) || InsideABox(control)) continue;
    // Only controls whose text sets their least size are measured. A label with word wrap is left
    // out, because its height depends on the width it is given.
    const bool measured = control->inherits("QAbstractButton") || control->inherits("QLineEdit") ||
                          control->inherits("QComboBox") || control->inherits("QAbstractSpinBox") ||
                          (control->inherits("QLabel") && !control->property("wordWrap").toBool());
    if (!measured) continue;
    const QSize needed = control->minimumSizeHint();
    // Falling short in one direction is enough: a button 70 wide that needs 80 is listed even if
    // its height is ample.
    if (control->width() < needed.width() || control->height() < needed.height())
      squeezed.push_back(control->objectName().isEmpty() ? QString::fromUtf8(control->metaObject()->className())
                                                         : control->objectName());
  }
  return squeezed;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return korvel::testing::WaitWhileEventsRun(condition, timeout);
}

}  // namespace korvel::addin::ui::testing
