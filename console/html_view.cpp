// SPDX-License-Identifier: Apache-2.0
#include "console/html_view.h"

#include <QTextDocument>

#include "console/console_icons.h"
#include "console/page_builders.h"

namespace korvel::console {

// Shows one page in a text browser: the constructor has the page built from the console state and
// displays it, and a clicked link passes through FollowLink to the dispatcher together with the
// target.
HtmlView::HtmlView(ConsoleState& state, ExternalTarget& target, QWidget* parent)
    : QTextBrowser(parent), target_(target) {
  setObjectName(QStringLiteral("htmlView"));
  // With both switches off the browser does not navigate by itself, but anchorClicked is still
  // emitted for the handler connected below.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFrameShape(QFrame::NoFrame);
  page_ = QString::fromStdString(BuildPage(state));
  setHtml(page_);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { FollowLink(link); });
}

bool HtmlView::FollowLink(const QUrl& link) {
  return DispatchExternalLink(link.toString().toStdString(), target_);
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
  // Only the console's own pictures; nothing is read from files or the network.
  if (type == QTextDocument::ImageResource) {
    const QPixmap picture = PageImage(name.toString());
    if (!picture.isNull()) return picture;
  }
  return {};
}

}  // namespace korvel::console
