#include "addin/ui/addin_desktop.h"

#include <QDesktopServices>

#include "addin/folder_helpers.h"

namespace korvel::addin::ui {
namespace {

class SystemDesktop final : public AddinDesktop {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

AddinDesktop& SystemAddinDesktop() {
  static SystemDesktop desktop;
  return desktop;
}

QUrl HelpTopicUrl(const QString& topic) {
  return QUrl::fromLocalFile(QString::fromStdString(ModuleFolderPath()) + QStringLiteral("/help/KorvelClient/") +
                             topic);
}

bool OpenHelpTopic(AddinDesktop& desktop, const QString& topic) { return desktop.OpenUrl(HelpTopicUrl(topic)); }

}  // namespace korvel::addin::ui
