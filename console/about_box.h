// SPDX-License-Identifier: Apache-2.0
#pragma once
// The About box: the console's title, its version and the maker's web address as a link.
#include <QDialog>

#include "console/dialogs/console_context.h"

namespace korvel::console {

class HyperLink;

// The maker's web address (a setting; the console sets it from its configuration at start-up).
QString HomePageAddress();
// An empty address restores the default.
void SetHomePageAddress(const QString& address);

// The product version of this build, as four numbers "1.0.0.0".
QString ProductVersion();

class AboutBox final : public QDialog {
  Q_OBJECT
 public:
  AboutBox(common::ui::MessageBoxes& messages, DesktopOpener& desktop, QWidget* parent = nullptr);
  HyperLink* link() const { return link_; }

 private:
  HyperLink* link_;
};

}  // namespace korvel::console
