// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/about_page.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#ifndef KORVEL_VERSION_TEXT
#define KORVEL_VERSION_TEXT "0"
#endif

namespace korvel::addin::ui {

QString AddinVersionText() {
  QStringList parts = QString::fromUtf8(KORVEL_VERSION_TEXT).split(QLatin1Char('.'));
  QStringList numbers;
  for (int i = 0; i < 4; ++i) numbers << QString::number(i < parts.size() ? parts[i].toInt() : 0);
  return numbers.join(QLatin1Char('.'));
}

CAbout::CAbout(QWidget* parent) : SheetPage(parent) {
  setObjectName(QStringLiteral("226"));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("Korvel Client Add-In"), this);
  name->setObjectName(QStringLiteral("aboutName"));
  QFont font = name->font();
  font.setBold(true);
  name->setFont(font);
  auto* version = new QLabel(QStringLiteral("Version %1").arg(AddinVersionText()), this);
  version->setObjectName(QStringLiteral("226"));
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(name);
  layout->addWidget(version);
  // The stretch takes the spare height, which keeps both labels at the top.
  layout->addStretch(1);
}

}  // namespace korvel::addin::ui
