// SPDX-License-Identifier: Apache-2.0
#include "host/ribbon_view.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace korvel::host {
namespace {

namespace ph = platform::host;

// An empty screentip falls back to the label, so a button with a label always gets a tip; the
// supertip goes on a line of its own.
QString ToolTip(const ph::RibbonButton& button) {
  QString tip = QString::fromStdString(button.screentip.empty() ? button.label : button.screentip);
  if (!button.supertip.empty()) tip += "\n" + QString::fromStdString(button.supertip);
  return tip;
}

}  // namespace

// Names match exactly, case included; an unknown or empty name gets the plain file icon. The icons
// come from the application's style, so the QApplication must exist before this is called.
QIcon RibbonImage(const QString& imageMso) {
  struct Row {
    const char* name;
    QStyle::StandardPixmap pixmap;
  };
  static const Row kImages[] = {
      {"ListSynchronize", QStyle::SP_BrowserReload},
      {"Settings", QStyle::SP_FileDialogDetailedView},
      {"Refresh", QStyle::SP_BrowserReload},
      {"Help", QStyle::SP_DialogHelpButton},
      {"Delete", QStyle::SP_TrashIcon},
  };
  QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
  for (const Row& row : kImages) {
    if (imageMso == QLatin1String(row.name)) pixmap = row.pixmap;
  }
  return QApplication::style()->standardIcon(pixmap);
}

RibbonView::RibbonView(QWidget* parent) : QTabWidget(parent) {
  setObjectName("Ribbon");
  setDocumentMode(true);
  // Maximum makes the height hint an upper limit, so the ribbon takes no spare height from what
  // lies below it.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  hide();
}

void RibbonView::Clear() {
  while (count() > 0) {
    QWidget* page = widget(0);
    removeTab(0);
    // removeTab only takes the page out of the tabs and does not delete it. Deletion waits for the
    // event loop because a button's action may clear the ribbons: the button would otherwise be
    // destroyed while its own clicked signal is still running.
    page->deleteLater();
  }
  ribbons_.clear();
  hide();
}

// Builds all pages anew from a copy of the ribbons. Visible, enabled and label are read only here,
// so a later change in an add-in's ribbon shows after another Show.
void RibbonView::Show(const std::vector<AddinHost::LoadedRibbon>& ribbons) {
  Clear();
  ribbons_ = ribbons;
  // The click handlers keep r as their index into ribbons_, so it counts every ribbon, even one
  // whose tabs are all invisible.
  for (std::size_t r = 0; r < ribbons_.size(); ++r) {
    for (const ph::RibbonTab& tab : ribbons_[r].ribbon.tabs) {
      if (!tab.visible) continue;
      auto* page = new QWidget;
      page->setObjectName(QString::fromStdString(tab.id));
      auto* row = new QHBoxLayout(page);
      row->setContentsMargins(4, 4, 4, 4);
      for (const ph::RibbonGroup& group : tab.groups) {
        if (!group.visible) continue;
        auto* box = new QGroupBox(QString::fromStdString(group.label), page);
        box->setObjectName(QString::fromStdString(group.id));
        auto* buttons = new QHBoxLayout(box);
        for (const ph::RibbonButton& button : group.buttons) {
          if (!button.visible) continue;
          auto* tool = new QToolButton(box);
          tool->setObjectName(QString::fromStdString(button.id));
          tool->setText(QString::fromStdString(button.label));
          tool->setToolTip(ToolTip(button));
          tool->setIcon(RibbonImage(QString::fromStdString(button.imageMso)));
          tool->setEnabled(button.enabled);
          tool->setAutoRaise(true);
          tool->setToolButtonStyle(button.large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
          tool->setIconSize(button.large ? QSize(32, 32) : QSize(16, 16));
          // The handler outlives this loop, and button refers into ribbons_, which Clear empties;
          // hence a copy of the id.
          const std::string id = button.id;
          connect(tool, &QToolButton::clicked, this, [this, r, id] {
            // A page waiting for its deletion may outlive its ribbon, so the index is checked at
            // click time. A ribbon without a dispatch ignores the click silently.
            if (r >= ribbons_.size() || !ribbons_[r].dispatch) return;
            // Copies: the action may change or clear the ribbons.
            const ph::Ribbon ribbon = ribbons_[r].ribbon;
            auto dispatch = ribbons_[r].dispatch;
            const ph::HResult result = ph::PressRibbonButton(ribbon, id, *dispatch);
            if (ph::Failed(result)) {
              emit actionFailed(tr("The add-in did not carry out \"%1\" (%2).")
                                    .arg(QString::fromStdString(id), QString::fromStdString(HResultText(result))));
            }
          });
          buttons->addWidget(tool);
        }
        row->addWidget(box);
      }
      row->addStretch();
      addTab(page, QString::fromStdString(tab.label.empty() ? tab.id : tab.label));
    }
  }
  // Counts pages, not ribbons: add-ins whose tabs are all invisible leave the view hidden.
  setVisible(count() > 0);
}

}  // namespace korvel::host
