// SPDX-License-Identifier: Apache-2.0
#include "console/about_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "console/console_icons.h"
#include "console/hyperlink.h"

namespace korvel::console {

namespace {

// Builds the About dialog and keeps the process-wide web address that it shows. The address lives
// in one function-local static that starts as the default and is replaced through
// SetHomePageAddress. The dialog passes the address current at construction to its link, so a
// setting has to be applied before the dialog is created.
constexpr char kDefaultHomePage[] = "https://www.korvel.example/";

// Returns a reference so that the setter can write in place; the static is built on the first
// call, whatever the order of other globals.
QString& HomePage() {
  static QString address = QString::fromLatin1(kDefaultHomePage);
  return address;
}

}  // namespace

QString HomePageAddress() { return HomePage(); }

void SetHomePageAddress(const QString& address) {
  // Blanks alone count as empty and bring back the default; otherwise the address is stored
  // without its outer blanks.
  HomePage() = address.trimmed().isEmpty() ? QString::fromLatin1(kDefaultHomePage) : address.trimmed();
}

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time.
QString ProductVersion() { return QStringLiteral(KORVEL_PRODUCT_VERSION); }

AboutBox::AboutBox(common::ui::MessageBoxes& messages, DesktopOpener& desktop, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(QStringLiteral("About Korvel Administrator"));
  auto* layout = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setPixmap(ApplicationIcon().pixmap(48, 48));
  // Spans rows 0 to 2, beside the title, version and website lines.
  layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  auto* title = new QLabel(QStringLiteral("Korvel Administrator"), this);
  title->setObjectName(QStringLiteral("aboutTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title, 0, 1, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Version: "), this), 1, 1);
  auto* version = new QLabel(ProductVersion(), this);
  version->setObjectName(QStringLiteral("aboutVersion"));
  layout->addWidget(version, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Website:"), this), 2, 1);
  link_ = new HyperLink(HomePageAddress(), HomePageAddress(), desktop, messages, this);
  layout->addWidget(link_, 2, 2, Qt::AlignLeft);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("aboutOk"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons, 3, 0, 1, 3);
  layout->setColumnStretch(2, 1);
}

}  // namespace korvel::console
