#include "tests/addin/ui/ui_fixture.h"

#include <QElapsedTimer>

#include <algorithm>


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
  session.Logon(user.home() + "/store.db");
  git.InitGIT();
  git.RegisterStore(session.Stores().DefaultStore());
  git.RegisterRootFolder(session.Stores().DefaultStore().RootFolder());
}

int WindowsHarness::StoredConfigured() {
  const store::Value value =
      session.Stores().DefaultStore().RootFolder().Fields(store::DaslName(settings_tag::kConfigured));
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
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(std::min(8, box->width() / 2), box->height() / 2));
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

}  // namespace korvel::addin::ui::testing
