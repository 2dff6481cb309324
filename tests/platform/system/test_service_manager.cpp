// SPDX-License-Identifier: Apache-2.0
// The service manager's two back ends, against a recording stand-in for systemctl and a
// pid file held by a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/system/child_process.h"
#include "platform/system/replace_file.h"
#include "platform/system/service_manager.h"
#include "tests/support/temp_folder.h"

namespace korvel::platform::sys {
namespace {

using korvel::testing::ReadWholeFile;
using korvel::testing::TempFolder;
using korvel::testing::WriteWholeFile;
using namespace std::chrono_literals;

// Tests the systemd and pid file back ends of the service manager, the choice between them, and
// the file replacement helper. The systemd tests write units into a temporary folder and compare
// the recorded systemctl calls in order, so an extra, missing or swapped call fails. The pid file
// tests need a second process as the holder, because the manager stops whichever process holds the
// file. Errors are checked by their text, since that is what the caller gets to show.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A systemctl that appends its arguments to calls.txt and exits with the status in status.txt.
struct FakeSystemctl {
  // The folder must stay declared before program, whose initializer uses it; members are
  // initialized in order of declaration.
  TempFolder folder;
  std::string program = folder.file("systemctl");
  FakeSystemctl() {
    // The call is logged before the status check, so failing calls are recorded too. The script
    // looks only at whether status.txt exists, and then prints to its error output and exits with
    // 1.
    WriteWholeFile(program, "#!/bin/sh\necho \"$*\" >> '" + folder.file("calls.txt") + "'\n" + "if [ -f '" +
                                folder.file("status.txt") + "' ]; then echo 'Unit failed.' >&2; exit 1; fi\n");
    ::chmod(program.c_str(), 0755);
  }
  std::string Calls() const { return ReadWholeFile(folder.file("calls.txt")); }
  void FailFromNowOn() { WriteWholeFile(folder.file("status.txt"), "1"); }
};

TEST(SystemdServiceManager, InstallWritesTheUnitOnceAndUninstallRemovesIt) {
  FakeSystemctl systemctl;
  TempFolder units;
  auto manager = MakeSystemdServiceManager({units.path(), systemctl.program, "korvel"});
  EXPECT_EQ(manager->BackEndName(), "systemd");
  std::string error;
  ASSERT_TRUE(manager->Install("/opt/korvel 1/KorvelServer", error)) << error;
  const std::string unit = ReadWholeFile(units.file("KorvelService.service"));
  // The path holds a space, so without the quotes systemd would take "1/KorvelServer" as an
  // argument.
  EXPECT_TRUE(Contains(unit, "ExecStart=\"/opt/korvel 1/KorvelServer\"\n")) << unit;
  for (const char* line : {"User=korvel\n", "Group=korvel\n", "SupplementaryGroups=shadow\n", "UMask=0007\n",
                           "Restart=on-failure\n", "ProtectSystem=strict\n", "RuntimeDirectory=korvel\n",
                           "ExecReload=/bin/kill -HUP $MAINPID\n", "NoNewPrivileges=yes\n",
                           "WantedBy=multi-user.target"}) {
    EXPECT_TRUE(Contains(unit, line)) << line << unit;
  }
  // No placeholder of the unit's template may be left unfilled.
  EXPECT_FALSE(Contains(unit, "@KORVEL")) << unit;
  EXPECT_EQ(systemctl.Calls(), "daemon-reload\nenable KorvelService.service\n");

  // A second install changes nothing.
  ASSERT_TRUE(manager->Install("/elsewhere/KorvelServer", error)) << error;
  // The second install names another program, yet the first unit stays as it was and systemctl is
  // not called again.
  EXPECT_EQ(ReadWholeFile(units.file("KorvelService.service")), unit);
  EXPECT_EQ(systemctl.Calls(), "daemon-reload\nenable KorvelService.service\n");

  ASSERT_TRUE(manager->Start(error)) << error;
  ASSERT_TRUE(manager->Stop(error)) << error;
  ASSERT_TRUE(manager->Uninstall(error)) << error;
  EXPECT_FALSE(manager->IsInstalled());
  // stop appears twice: once from Stop, and once from Uninstall, which stops the service itself
  // before it disables and removes it. The closing daemon-reload makes systemd forget the removed
  // unit.
  EXPECT_EQ(systemctl.Calls(),
            "daemon-reload\nenable KorvelService.service\nstart KorvelService.service\nstop KorvelService.service\n"
            "stop KorvelService.service\ndisable KorvelService.service\ndaemon-reload\n");
  // Uninstalling what is not there does nothing.
  ASSERT_TRUE(manager->Uninstall(error)) << error;
}

TEST(SystemdServiceManager, TheUnitNamesTheDataFolderItMayWrite) {
  struct Case {
    const char* dataFolder;
    const char* expected;
  };
  const Case cases[] = {
      {"", "StateDirectory=Korvel\nStateDirectoryMode=2770\nReadWritePaths=/var/lib/Korvel\n"},
      {"/srv/data", "Environment=\"KORVEL_COMMON_APPDATA=/srv/data\"\nReadWritePaths=-/srv/data/Korvel\n"},
  };
  for (const Case& c : cases) {
    const std::string unit = ServiceUnitText("/usr/sbin/KorvelServer", "korvel", c.dataFolder);
    EXPECT_TRUE(Contains(unit, c.expected)) << unit;
    EXPECT_TRUE(Contains(unit, "ExecStart=\"/usr/sbin/KorvelServer\"\n")) << unit;
    // systemd's own check of the unit, where it is installed (the program must exist for it).
    if (::access("/usr/bin/systemd-analyze", X_OK) == 0) {
      TempFolder folder;
      WriteWholeFile(folder.file("KorvelService.service"), ServiceUnitText("/bin/sleep", "korvel", c.dataFolder));
      std::string output;
      EXPECT_EQ(RunToEnd({"/usr/bin/systemd-analyze", "verify", folder.file("KorvelService.service")}, {}, 30s, &output),
                0)
          << output;
      // A warning can come with exit status 0, so the output has to be empty as well.
      EXPECT_EQ(output, "");
    }
  }
  FakeSystemctl systemctl;
  TempFolder units;
  auto manager = MakeSystemdServiceManager({units.path(), systemctl.program, "korvel"});
  ::setenv("KORVEL_COMMON_APPDATA", "/srv/my data", 1);
  std::string error;
  // A data folder with a space in its name is refused with an error that names it, and no unit is
  // left behind.
  EXPECT_FALSE(manager->Install("/usr/sbin/KorvelServer", error));
  ::unsetenv("KORVEL_COMMON_APPDATA");
  EXPECT_TRUE(Contains(error, "/srv/my data")) << error;
  EXPECT_FALSE(manager->IsInstalled());
}

TEST(SystemdServiceManager, FailuresCarrySystemctlsTextAndRelativePathsAreRefused) {
  FakeSystemctl systemctl;
  TempFolder units;
  auto manager = MakeSystemdServiceManager({units.path(), systemctl.program, "korvel"});
  std::string error;
  EXPECT_FALSE(manager->Install("KorvelServer", error));
  EXPECT_FALSE(manager->IsInstalled());
  systemctl.FailFromNowOn();
  EXPECT_FALSE(manager->Start(error));
  // This is the script's error output without its line end.
  EXPECT_EQ(error, "Unit failed.");
}

TEST(SystemdServiceManager, WithoutTheUnitStartAndStopUseThePidFile) {
  FakeSystemctl systemctl;
  TempFolder units;
  TempFolder run;
  auto manager =
      MakeSystemdServiceManagerWithFallback({units.path(), systemctl.program, "korvel"}, {run.path(), 1000ms});
  std::string error;
  // With no unit installed, Stop goes to the pid file back end, which finds no holder; the empty
  // call list shows that systemctl was not asked. Once the unit exists, the same manager sends
  // Stop to systemctl.
  EXPECT_FALSE(manager->Stop(error));
  EXPECT_EQ(error, "The service has not been started.");
  EXPECT_EQ(systemctl.Calls(), "");
  ASSERT_TRUE(manager->Install("/usr/bin/KorvelServer", error)) << error;
  ASSERT_TRUE(manager->Stop(error)) << error;
  EXPECT_TRUE(Contains(systemctl.Calls(), "stop KorvelService.service\n")) << systemctl.Calls();
}

// Holds the service pid file in a child process until it is killed.
pid_t HoldPidFileInChild(const std::string& runFolder) {
  // The child reports through this pipe whether it got the file, so the parent goes on only once
  // the file is really held.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    // The loop below never ends, so pidFile stays alive and the file stays held until a signal
    // ends the child.
    auto pidFile = ServicePidFile::Create(runFolder, nullptr);
    char ok = pidFile ? '1' : '0';
    // _exit leaves without running the exit handlers and stream flushes the child inherited from
    // the test program.
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = '0';
  // If the child dies before it writes, read returns 0 bytes and this counts as a failure. That
  // works only because the parent has closed its own writing end; otherwise read would wait
  // forever.
  if (::read(ready[0], &ok, 1) != 1) ok = '0';
  ::close(ready[0]);
  return ok == '1' ? child : -1;
}

TEST(PidFileServiceManager, FindsStopsAndForgetsTheHolderOfThePidFile) {
  TempFolder run;
  EXPECT_FALSE(FindServiceProcess(run.path()).has_value());
  pid_t child = HoldPidFileInChild(run.path());
  ASSERT_GT(child, 0);
  EXPECT_EQ(FindServiceProcess(run.path()), child);
  std::string error;
  EXPECT_FALSE(ServicePidFile::Create(run.path(), &error).has_value()) << "a second holder is refused";

  auto manager = MakePidFileServiceManager({run.path(), 5000ms});
  // A child that has ended stays as a zombie until its parent waits for it. The parent here is the
  // test itself, so a second thread has to wait while Stop is still running.
  std::thread reaper([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  });
  EXPECT_TRUE(manager->Stop(error)) << error;
  reaper.join();
  // With the holder gone the pid file no longer names a running service, and a second Stop reports
  // the same error as one that was never started.
  EXPECT_FALSE(FindServiceProcess(run.path()).has_value());
  EXPECT_FALSE(manager->Stop(error));
  EXPECT_EQ(error, "The service has not been started.");
}

TEST(PidFileServiceManager, InstallAndUninstallKeepOneRegistration) {
  TempFolder run;
  auto manager = MakePidFileServiceManager({run.path(), 1000ms});
  EXPECT_EQ(manager->BackEndName(), "pid-file");
  std::string error;
  EXPECT_FALSE(manager->IsInstalled());
  ASSERT_TRUE(manager->Install("/usr/bin/KorvelServer", error)) << error;
  const std::string first = ReadWholeFile(run.file("KorvelService.service"));
  EXPECT_TRUE(Contains(first, "ExecStart=/usr/bin/KorvelServer\n")) << first;
  ASSERT_TRUE(manager->Install("/other/KorvelServer", error));
  // The second install succeeds but keeps the registration of the first program.
  EXPECT_EQ(ReadWholeFile(run.file("KorvelService.service")), first);
  ASSERT_TRUE(manager->Uninstall(error)) << error;
  EXPECT_FALSE(manager->IsInstalled());
  ASSERT_TRUE(manager->Uninstall(error)) << error;
}

TEST(PidFileServiceManager, StartReportsAProgramThatEndsAtOnce) {
  TempFolder run;
  auto manager = MakePidFileServiceManager({run.path(), 5000ms});
  std::string error;
  ASSERT_TRUE(manager->Install("/bin/false", error)) << error;
  // /bin/false can be started but exits with 1 at once, so Start has to notice the early end and
  // report its status.
  EXPECT_FALSE(manager->Start(error));
  EXPECT_TRUE(Contains(error, "exit status 1")) << error;
}

TEST(ReplaceFile, WritesWholeFilesWithTheirModeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.file("KorvelServer.ini");
  // This mask would cut a requested 0660 down to 0600, so the first mode check fails if the mode
  // is left to file creation alone. It holds for the whole process and is put back below.
  const mode_t previousMask = ::umask(077);
  std::string error;
  auto mode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // 07777 drops the file type bits and keeps the permissions with the setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
  };
  // A new file gets the mode asked for, whatever the umask.
  ASSERT_TRUE(ReplaceFile(path, "first", 0660, error)) << error;
  EXPECT_EQ(mode(), 0660u);
  // An existing file keeps the mode it has, unless the caller replaces it.
  ASSERT_TRUE(::chmod(path.c_str(), 0640) == 0);
  ASSERT_TRUE(ReplaceFile(path, "second", 0660, error)) << error;
  EXPECT_EQ(ReadWholeFile(path), "second");
  // The call asked for 0660, but the file had 0640 and keeps it; only kReplace in the next call
  // lets the requested mode win.
  EXPECT_EQ(mode(), 0640u);
  ASSERT_TRUE(ReplaceFile(path, "third", 0600, error, ExistingMode::kReplace)) << error;
  EXPECT_EQ(ReadWholeFile(path), "third");
  EXPECT_EQ(mode(), 0600u);
  ::umask(previousMask);
  // The one entry is the file itself, so none of the three writes left a temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_FALSE(ReplaceFile(folder.file("missing/folder/file"), "x", 0644, error));
  EXPECT_FALSE(error.empty());
}

TEST(ReplaceFile, ANameTakenByALinkIsReplacedNotWrittenThrough) {
  TempFolder folder;
  const std::string target = folder.file("elsewhere");
  korvel::testing::WriteWholeFile(target, "precious");
  std::filesystem::create_symlink(target, folder.file("KorvelServer.ini"));
  std::string error;
  ASSERT_TRUE(ReplaceFile(folder.file("KorvelServer.ini"), "new", 0660, error)) << error;
  // Writing through the link would have changed this file. Instead the name itself now holds a
  // regular file with the new text.
  EXPECT_EQ(ReadWholeFile(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(folder.file("KorvelServer.ini")));
}

}  // namespace
}  // namespace korvel::platform::sys
