// SPDX-License-Identifier: Apache-2.0
#pragma once
// The right-hand view for the HTML pages (page codes 50 and 54 to 57): builds the page that
// ConsoleState::AdminPage names once, when it is made, and hands every link the person follows
// to the strict korvel: dispatcher; any other link does nothing. It shows no context menu and
// never loads anything from outside (its pictures are the console's own).
#include <QTextBrowser>

#include "console/dialogs/console_state.h"
#include "console/external_calls.h"

namespace korvel::console {

class HtmlView final : public QTextBrowser {
  Q_OBJECT

 public:
  HtmlView(ConsoleState& state, ExternalTarget& target, QWidget* parent = nullptr);

  // The page text as built (the view's own document is Qt's reading of it).
  const QString& pageText() const { return page_; }
  // What following a link does (the link handler calls it); false when the link names no call.
  bool FollowLink(const QUrl& link);

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  ExternalTarget& target_;
  QString page_;
};

}  // namespace korvel::console
