// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/addin_desktop.h"

#include <QDesktopServices>

#include "common/paths.h"

namespace korvel::addin::ui {
namespace {

// Hands addresses to the desktop through Qt and builds the local file address of a help page.
class SystemDesktop final : public AddinDesktop {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

AddinDesktop& SystemAddinDesktop() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static SystemDesktop desktop;
  return desktop;
}

QUrl HelpTopicUrl(const QString& topic) {
  // fromLocalFile takes a plain path, so a # in the folder's name stays part of the path.
  return QUrl::fromLocalFile(QString::fromStdString(common::HelpFolder()) + QStringLiteral("/KorvelClient/") + topic);
}

bool OpenHelpTopic(AddinDesktop& desktop, const QString& topic) { return desktop.OpenUrl(HelpTopicUrl(topic)); }

}  // namespace korvel::addin::ui
