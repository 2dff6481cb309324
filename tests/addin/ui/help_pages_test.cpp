// SPDX-License-Identifier: Apache-2.0
// The add-in's help pages: every topic its windows' Help buttons open is a page of the help
// folder (the build's copy of resources/help beside this program), the folders' home page is
// there too, and every link of those pages leads to a file that exists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QUrl>
#include <QWizard>

#include <set>

#include "addin/folder_helpers.h"
#include "addin/ui/config_wizard.h"
#include "addin/ui/setting_sheet.h"
#include "tests/addin/ui/ui_fixture.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;

QString ClientHelpFolder() { return QString::fromStdString(ModuleFolderPath()) + QStringLiteral("/help/KorvelClient"); }

// The topics whose pages the desktop was asked to open, each checked to be an existing file.
std::set<QString> OpenedPages(const std::vector<QUrl>& opened) {
  std::set<QString> pages;
  for (const QUrl& url : opened) {
    EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QFileInfo page(url.toLocalFile());
    EXPECT_TRUE(page.isFile()) << "no page " << page.filePath().toStdString();
    pages.insert(page.fileName());
  }
  return pages;
}

TEST(AddinHelpPages, EveryHelpButtonOfTheSettingsAndTheWizardOpensAPageThatExists) {
  testing::WindowsHarness harness;
  harness.config.Change([](AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.userName = "admin";
    s.configured = 1;
  });
  ASSERT_EQ(harness.config.Save(harness.git), 0);
  {
    CSettingSheet sheet(harness.context);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    for (int tab = 0; tab < sheet.tabs()->count(); ++tab) {
      sheet.tabs()->setCurrentIndex(tab);
      QTest::mouseClick(Find<QPushButton>(&sheet, "9"), Qt::LeftButton);
    }
    ASSERT_EQ(harness.desktop.opened.size(), static_cast<std::size_t>(sheet.tabs()->count()));
  }
  {
    CMyWizardSheet wizard(harness.context);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QTest::mouseClick(wizard.button(QWizard::HelpButton), Qt::LeftButton);
  }
  EXPECT_EQ(OpenedPages(harness.desktop.opened),
            (std::set<QString>{"granting_access.html", "synchronizing.html", "connecting_server.html", "logging.html",
                               "about.html", "start_Client.html"}));
}

TEST(AddinHelpPages, TheFoldersHomePageIsInTheHelpFolder) {
  EXPECT_TRUE(QFileInfo(ClientHelpFolder() + QStringLiteral("/korvel.html")).isFile());
}

TEST(AddinHelpPages, EveryLinkOfThePagesLeadsToAFileThatExists) {
  const QDir folder(ClientHelpFolder());
  const QStringList pages = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
  ASSERT_GE(pages.size(), 7) << folder.path().toStdString();
  // Links within the help folder: relative, without a scheme; a fragment is dropped.
  static const QRegularExpression kLink(QStringLiteral(R"((?:href|src)="([^"#:]+)(?:#[^"]*)?")"));
  for (const QString& name : pages) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << name.toStdString();
    int links = 0;
    for (auto match = kLink.globalMatch(text); match.hasNext() && links < 1000; ++links) {
      const QString target = match.next().captured(1);
      EXPECT_TRUE(QFileInfo(folder.filePath(target)).isFile()) << name.toStdString() << " links to " << target.toStdString();
    }
    EXPECT_GE(links, 1) << name.toStdString() << " links to no style sheet";
  }
}

}  // namespace
}  // namespace korvel::addin::ui
