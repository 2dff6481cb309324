// SPDX-License-Identifier: Apache-2.0
// cmake --install of the console, the server, the add-in and the help pages below a temporary
// root (DESTDIR): looked up from the folders they were installed in, every help page and the
// server program are found where the installation put them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "console/dialogs/desktop_opener.h"
#include "platform/system/child_process.h"
#include "tests/support/temp_folder.h"

namespace korvel::console {
namespace {

namespace fs = std::filesystem;

TEST(InstalledLayout, TheConsoleAndTheAddinFindTheirHelpPagesAndTheServerWhereTheyWereInstalled) {
  korvel::testing::TempFolder root;
  // The add-in's registration runs the host program: its home and the machine's add-in folder
  // lie inside the root too.
  const std::vector<std::string> environment = {"DESTDIR=" + root.path(), "HOME=" + root.path(),
                                                "XDG_DATA_HOME=" + root.path() + "/data",
                                                "XDG_CONFIG_HOME=" + root.path() + "/config",
                                                "KORVEL_HOST_MACHINE_ADDINS=/machine/addins"};
  for (const char* component : {"KorvelAdministrator", "KorvelServer", "addin", "help"}) {
    std::string output;
    const int status = platform::sys::RunToEnd(
        {KORVEL_CMAKE_COMMAND, "--install", KORVEL_BINARY_DIR, "--prefix", "/usr", "--component", component},
        environment, std::chrono::minutes(2), &output);
    ASSERT_EQ(status, 0) << component << ": " << output;
  }
  const fs::path usr = fs::path(root.path()) / "usr";
  const fs::path programs = usr / "bin";
  ASSERT_TRUE(fs::is_regular_file(programs / "KorvelAdministrator"));
  const fs::path installedHelp = fs::canonical(usr / "share/korvel/help");

  // Every page the sources hold, by the topic that names it.
  const fs::path sources = fs::path(KORVEL_SOURCE_DIR) / "resources/help";
  int pages = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(sources);
    const std::string book = relative.begin()->string();
    const std::string page = relative.lexically_relative(book).generic_string();
    const QString topic =
        QStringLiteral("\\%1.CHM::/%2").arg(QString::fromStdString(book), QString::fromStdString(page));
    const QString file = HelpTopicFile(QString::fromStdString(programs.string()), topic);
    SCOPED_TRACE(topic.toStdString());
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_EQ(file.toStdString(), (installedHelp / book / page).string());
    ++pages;
  }
  EXPECT_GT(pages, 0);

  // The console starts and stops the server installed beside the programs.
  EXPECT_EQ(fs::path(common::ServerProgramFor(programs.string())), fs::canonical(usr / "sbin/KorvelServer"));
  // The add-in's pages (KorvelClient/) are looked up from its own folder.
  fs::path module;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(usr)) {
    if (entry.path().filename() == "libKorvelOLAddin.so") module = entry.path();
  }
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(fs::path(common::HelpFolderFor(module.parent_path().string())), installedHelp);
  EXPECT_TRUE(fs::is_regular_file(installedHelp / "KorvelClient/korvel.html"));
  // In the build tree the pages lie beside the program; nothing else counts there.
  EXPECT_EQ(common::HelpFolderFor(root.path()), root.path() + "/help");
}

}  // namespace
}  // namespace korvel::console
