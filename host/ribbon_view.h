// SPDX-License-Identifier: Apache-2.0
#pragma once
// The ribbon of the main window: one page per tab of the add-ins' ribbons (addin_loader.h),
// each group a framed row of buttons. A click calls the button's action on its add-in by name
// (platform/host/ribbon.h). Pictures named by imageMso are the host's own where it has one for
// the name, else a generic one.
//
// Object names: the view "Ribbon", a page its tab id, a group its group id, a button its id.
//
// Thread rule: UI thread only.
#include <QTabWidget>

#include <vector>

#include "host/addin_loader.h"

namespace korvel::host {

class RibbonView final : public QTabWidget {
  Q_OBJECT

 public:
  explicit RibbonView(QWidget* parent = nullptr);

  // Shows the ribbons (hidden when there is none). The view keeps references to the
  // dispatches until Clear or the next Show.
  void Show(const std::vector<AddinHost::LoadedRibbon>& ribbons);
  void Clear();

 signals:
  // An action the add-in refused (unknown name, a failure code).
  void actionFailed(const QString& text);

 private:
  std::vector<AddinHost::LoadedRibbon> ribbons_;
};

// The host's picture for an imageMso name.
QIcon RibbonImage(const QString& imageMso);

}  // namespace korvel::host
