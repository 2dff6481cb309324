// SPDX-License-Identifier: Apache-2.0
// libKorvelOLAddin.so as KorvelHost finds it: its five exports and nothing else, its
// registration per user and per machine (by DllInstall, by DllRegisterServer and by
// KorvelHost --register), and the host loading it by its manifest with the ribbon or the tool
// bar and Tools menu, and reporting the add-ins that do not load while it goes on without them.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "host/addin_loader.h"
#include "host/ribbon_view.h"
#include "platform/host/addin_manifest.h"
#include "platform/store/store.h"
#include "platform/system/child_process.h"
#include "tests/host/host_fixture.h"

namespace korvel::host {
namespace {

namespace ph = platform::host;
using korvel::testing::ReadWholeFile;
using korvel::testing::WriteWholeFile;
using testing::HostHarness;
using testing::ScopedEnvironment;

// These tests take the built add-in module through its C entry points, through the KorvelHost
// program, through a staged install and through a running host shell. Registration is judged by
// which manifest file exists, the user's or the machine's, and by what it parses to. The loading
// tests first save settings into the harness's store and register the module, then start the shell
// with a version string and look up the resulting widgets by object name. Tests that look at the
// manifest folders create a HostHarness first, and the path helpers below are to be called while
// it lives.
const char* const kClassId = "{5D9BAD17-8217-4990-BA3D-A06D44419F72}";
const char* const kProgId = "KORVELOLAddin.OutlookAddin";

// Resolved, because the manifest's module path is compared with this one text for text.
std::string ModulePath() { return testing::RealPath(KORVEL_ADDIN_MODULE); }

// A function and not a constant, so that the path is asked for within the harness of the running
// test.
std::string UserManifest() { return ph::ManifestPath(ph::RegistrationScope::kUser, kProgId); }
std::string MachineManifest() { return ph::ManifestPath(ph::RegistrationScope::kMachine, kProgId); }
// Judged by content: an empty file counts as missing, so a registration also has to have written
// something.
bool Exists(const std::string& path) { return !ReadWholeFile(path).empty(); }

TEST(AddinModule, ItExportsTheFiveEntryPointsAndNothingElse) {
  std::string output;
  // The -D option lists the dynamic symbols, the ones a loader can see, and --defined-only leaves
  // out those the module merely imports.
  ASSERT_EQ(platform::sys::RunToEnd({"nm", "-D", "--defined-only", KORVEL_ADDIN_MODULE}, {},
                                    std::chrono::seconds(60), &output),
            0)
      << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // nm ends each line with the symbol's name, so the text after the last space is the name:
    // "0000000000001139 T DllInstall" gives "DllInstall".
    const auto space = line.find_last_of(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  // Comparing whole sets fails on a missing entry point and equally on an additional symbol that
  // has become visible.
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                          "DllUnregisterServer"}));
}

// Each case installs, checks and uninstalls with the same command line, so the next case begins
// with neither manifest present. Without that, a manifest left by an earlier case would spoil the
// check that just one scope was written.
TEST(AddinModule, DllInstallRegistersForTheUserOnlyOnUserAndElseForTheMachine) {
  HostHarness harness;  // both manifest folders temporary
  std::string error;
  auto module = AddinModule::Open(ModulePath(), error);
  ASSERT_TRUE(module) << error;
  // Checked once here, as everything below calls through these entries.
  ASSERT_TRUE(module->install && module->registerServer && module->unregisterServer);
  struct Case {
    const char* commandLine;
    bool user;
  };
  // The word is matched whole and without regard to case: "USER" selects the user, while "users"
  // and "user " with its trailing space go to the machine, as do an empty and a null command line.
  for (const Case& c : {Case{"user", true}, Case{"USER", true}, Case{"User", true}, Case{"users", false},
                        Case{"user ", false}, Case{"", false}, Case{nullptr, false}}) {
    // A std::string must not be built from a null pointer, so the null case gets a label of its
    // own.
    SCOPED_TRACE(c.commandLine ? std::string("\"") + c.commandLine + "\"" : std::string("none"));
    ASSERT_EQ(module->install(true, c.commandLine), ph::kOk);
    EXPECT_EQ(Exists(UserManifest()), c.user);
    // The two expectations together demand exactly one manifest, in the scope chosen and not in
    // both.
    EXPECT_EQ(Exists(MachineManifest()), !c.user);
    std::string text = ReadWholeFile(c.user ? UserManifest() : MachineManifest());
    auto manifest = ph::ParseManifest(text, error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(manifest->modulePath, ModulePath());
    EXPECT_EQ(manifest->classId, kClassId);
    EXPECT_EQ(manifest->loadBehavior, 3);
    EXPECT_EQ(manifest->commandLineSafe, 0);
    EXPECT_EQ(manifest->versionedProgId, "KORVELOLAddin.OutlookAddin.1");
    EXPECT_EQ(manifest->appId, "{AE2C2CDB-5E31-449C-89DE-4A1981EF127A}");
    EXPECT_EQ(manifest->typeLibId, "{44558183-7D46-482F-9632-17719D5967A7}");
    EXPECT_EQ(manifest->threadingModel, "Apartment");
    ASSERT_EQ(module->install(false, c.commandLine), ph::kOk);
    EXPECT_FALSE(Exists(UserManifest()));
    EXPECT_FALSE(Exists(MachineManifest()));
  }
  // DllRegisterServer takes no command line, and its result is the same as that of DllInstall
  // without "user": the machine's manifest alone.
  ASSERT_EQ(module->registerServer(), ph::kOk);
  EXPECT_TRUE(Exists(MachineManifest()));
  EXPECT_FALSE(Exists(UserManifest()));
  ASSERT_EQ(module->unregisterServer(), ph::kOk);
  EXPECT_FALSE(Exists(MachineManifest()));

  // A machine folder that cannot be made: the registration fails and leaves nothing.
  WriteWholeFile(harness.machine.file("plain-file"), "x");
  // The folder would lie below a plain file, so creating it fails whatever rights the test runs
  // with. Being declared after the harness, this is undone first, and the harness's own setting is
  // back before the harness goes.
  ScopedEnvironment blocked("KORVEL_HOST_MACHINE_ADDINS", harness.machine.file("plain-file") + "/addins");
  EXPECT_EQ(module->registerServer(), ph::kErrCannotRegister);
  // "machine" is no keyword that the cases above know; it counts as text other than "user" and so
  // meets the same blocked folder.
  EXPECT_EQ(module->install(true, "machine"), ph::kErrCannotRegister);
  EXPECT_FALSE(Exists(UserManifest()));
}

TEST(AddinModule, KorvelHostRegistersAndUnregistersAModule) {
  HostHarness harness;
  // The child process must use the same folders as UserManifest and MachineManifest in this
  // process, since the checks look there for what it wrote.
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + harness.user.home() + "/data",
                                                "KORVEL_HOST_MACHINE_ADDINS=" + harness.machine.path() + "/addins"};
  std::string output;
  // The arguments come by value because the program's path is put in front of them. The output
  // variable is shared, so each check on the text has to follow its own run.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), KORVEL_HOST_PROGRAM);
    return platform::sys::RunToEnd(args, environment, std::chrono::seconds(60), &output);
  };
  EXPECT_EQ(run({"--register", ModulePath()}), 0) << output;
  EXPECT_TRUE(Exists(UserManifest()));
  EXPECT_EQ(run({"--register", ModulePath(), "--machine"}), 0) << output;
  EXPECT_TRUE(Exists(MachineManifest()));
  // The scopes are removed one by one, each with the same option it was registered with.
  EXPECT_EQ(run({"--unregister", ModulePath()}), 0) << output;
  EXPECT_EQ(run({"--unregister", ModulePath(), "--machine"}), 0) << output;
  EXPECT_FALSE(Exists(UserManifest()));
  EXPECT_FALSE(Exists(MachineManifest()));
  // The exit codes tell the failures apart: 1 for a module that cannot be registered, 2 for an
  // option the program does not know.
  EXPECT_EQ(run({"--register", harness.user.home() + "/missing.so"}), 1);
  EXPECT_NE(output.find("missing.so"), std::string::npos) << output;
  EXPECT_EQ(run({"--bogus"}), 2);
  EXPECT_NE(output.find("Usage: KorvelHost"), std::string::npos);
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_NE(output.find("--host-version"), std::string::npos);
}

// cmake --install of the add-in (component addin), staged below DESTDIR as a package build
// does: the module is installed and registered for every user of the machine, with a manifest
// that names the module where the installed system has it.
TEST(AddinModule, InstallingTheAddinRegistersItForEveryUserOfTheMachine) {
  HostHarness harness;
  const std::string stage = harness.user.home() + "/stage";
  const std::string prefix = "/opt/korvel-install-test";
  std::string output;
  ASSERT_EQ(platform::sys::RunToEnd({KORVEL_CMAKE_PROGRAM, "--install", KORVEL_BUILD_FOLDER, "--component", "addin",
                                     "--prefix", prefix},
                                    {"DESTDIR=" + stage, "KORVEL_HOST_MACHINE_ADDINS=/machine/addins"},
                                    std::chrono::seconds(120), &output),
            0)
      << output;
  // The stage is put before the machine folder given in the environment, although that folder is
  // an absolute path.
  const std::string path = stage + "/machine/addins/" + kProgId + ".addin";
  std::string error;
  const auto manifest = ph::ParseManifest(korvel::testing::ReadWholeFile(path), error);
  ASSERT_TRUE(manifest) << path << ": " << error << "\n" << output;
  EXPECT_EQ(manifest->progId, kProgId);
  EXPECT_EQ(manifest->classId, kClassId);
  EXPECT_EQ(manifest->loadBehavior, 3);
  // The manifest's path starts at the prefix and leaves the stage out; the file itself is found by
  // putting the stage in front of that path again.
  EXPECT_TRUE(manifest->modulePath.starts_with(prefix + "/")) << manifest->modulePath;
  EXPECT_TRUE(manifest->modulePath.ends_with("/libKorvelOLAddin.so")) << manifest->modulePath;
  EXPECT_TRUE(std::filesystem::is_regular_file(stage + manifest->modulePath)) << output;
  // Nothing was written outside the stage: neither the machine's folder nor the user's.
  EXPECT_FALSE(Exists(MachineManifest()));
  EXPECT_FALSE(Exists(UserManifest()));
}

TEST(AddinModule, TheClassFactoryServesItsClassAndTheModuleCountsWhatKeepsItLoaded) {
  std::string error;
  auto module = AddinModule::Open(ModulePath(), error);
  ASSERT_TRUE(module) << error;
  // Nothing has been handed out yet, so the module may go.
  EXPECT_EQ(module->canUnloadNow(), ph::kOk);
  // Declared after the module, so that the references are destroyed before it.
  ph::Ref<ph::ClassFactory> factory;
  EXPECT_EQ(module->getClassObject("{00000000-0000-0000-0000-000000000000}", "KorvelHost.ClassFactory", factory.Out()),
            ph::kErrClassNotAvailable);
  EXPECT_FALSE(factory);
  // The same class ID as kClassId in lower case: the comparison has to ignore case.
  ASSERT_EQ(module->getClassObject("{5d9bad17-8217-4990-ba3d-a06d44419f72}", "KorvelHost.ClassFactory", factory.Out()),
            ph::kOk);
  // The factory held here is enough to keep the module loaded, even before any add-in object
  // exists.
  EXPECT_EQ(module->canUnloadNow(), ph::kFalse);
  ph::Ref<ph::AddInExtensibility> addin;
  // A non-null first argument asks for aggregation, which is refused. The factory's pointer only
  // serves as some non-null value.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<ph::Unknown*>(factory.get()), ph::AddInExtensibility::kInterfaceId,
                                    addin.Out()),
            ph::kErrNoAggregation);
  // With the factory released the count must be back at nothing, which also shows that the refused
  // creation left none behind.
  factory.Reset();
  EXPECT_EQ(module->canUnloadNow(), ph::kOk);
}

// The store says the add-in is configured (so no wizard opens), against a server that is not
// there (no run is started in these tests).
void ConfiguredStore(HostHarness& harness) {
  addin::CClientIni ini(addin::ClientIniPaths::InFolder(harness.user.home() + "/ini"));
  addin::CAddinConfig config(ini);
  platform::store::Session session;
  // The session is local to this function and ends before the tests start the shell on the same
  // store path.
  session.Logon(harness.storePath);
  platform::store::Folder root = session.Stores().DefaultStore().RootFolder();
  config.Change([](addin::AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.port = 1;
    s.userName = "amy";
    s.configured = 1;
  });
  // The host finds the settings through the store, so changing them in the config object alone
  // would not be enough.
  config.SaveToStore(root);
}

TEST(HostLoading, AModuleOfAnOlderHostVersionGetsTheToolBarAndTheToolsMenu) {
  HostHarness harness;
  ConfiguredStore(harness);
  std::string error;
  ASSERT_EQ(RegisterModule(ModulePath(), true, false, error), ph::kOk) << error;
  // Beside it: a manifest whose module is gone, and one not to be loaded.
  ph::AddinManifest gone = ph::ParseManifest(ReadWholeFile(UserManifest()), error).value();
  // A copy of the good manifest, so that the missing module file is what makes this add-in fail.
  gone.progId = "Gone.Addin";
  gone.friendlyName = "Gone add-in";
  gone.modulePath = harness.user.home() + "/gone.so";
  // Copied from the manifest with the missing module on purpose: if the host tried to load this
  // one after all, its state would be kFailed and not kNotLoaded.
  ph::AddinManifest idle = gone;
  idle.progId = "Idle.Addin";
  idle.loadBehavior = 2;
  ASSERT_EQ(ph::WriteManifest(ph::RegistrationScope::kUser, gone, error), ph::kOk);
  // One manifest goes to each scope, so the expected states also need the host to search both
  // folders.
  ASSERT_EQ(ph::WriteManifest(ph::RegistrationScope::kMachine, idle, error), ph::kOk);
  const std::string broken = ph::ManifestFolder(ph::RegistrationScope::kUser) + "/Broken.addin";
  WriteWholeFile(broken, "[AddIn]\nProgID=Broken\n");

  HostShell& shell = harness.Start("12.0.6423");
  std::map<std::string, AddinStatus::State> states;
  // The unreadable manifest yields no usable ProgID, so its status is stored under the empty key.
  for (const AddinStatus& status : shell.addins().statuses()) states[status.progId] = status.state;
  EXPECT_EQ(states, (std::map<std::string, AddinStatus::State>{{"", AddinStatus::State::kFailed},
                                                                {"Gone.Addin", AddinStatus::State::kFailed},
                                                                {"Idle.Addin", AddinStatus::State::kNotLoaded},
                                                                {kProgId, AddinStatus::State::kLoaded}}));
  // Two add-ins failed, yet they share a single message box.
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"AddinLoadFailed"});
  const QString report = harness.messages.shown()[0].text;
  EXPECT_NE(report.indexOf("Gone add-in"), -1);
  EXPECT_NE(report.indexOf("gone.so"), -1);
  // The unreadable manifest by its path, once, and why.
  EXPECT_EQ(report.count(QString::fromStdString(broken)), 1) << report.toStdString();
  EXPECT_NE(report.indexOf("no CLSID"), -1);

  QCoreApplication::processEvents();
  auto* bar = harness.window().findChild<QToolBar*>("KORVEL");
  ASSERT_NE(bar, nullptr);
  QStringList actions;
  for (QAction* action : bar->actions()) actions << action->objectName();
  EXPECT_EQ(actions, (QStringList{"Button:Synchronize", "Button:Settings..."}));
  EXPECT_FALSE(bar->actions()[0]->icon().isNull());
  // The buttons show the captions as they stand.
  QStringList shown;
  for (QAction* action : bar->actions()) shown << qobject_cast<QToolButton*>(bar->widgetForAction(action))->text();
  EXPECT_EQ(shown.join('|').toStdString(), "Synchronize|Settings...");
  auto* tools = harness.window().findChild<QMenu*>("Menu:Tools");
  ASSERT_NE(tools, nullptr);
  ASSERT_GE(tools->actions().size(), 2);
  ASSERT_NE(tools->actions()[0]->menu(), nullptr);
  EXPECT_EQ(tools->actions()[0]->menu()->objectName(), "Menu:Korvel");
  EXPECT_FALSE(harness.window().ribbon()->isVisible());
  // The list of Tools > Add-ins.
  harness.window().ShowAddins();
  // The unreadable, the missing, the idle and the loaded add-in are all listed, not only those
  // that failed.
  EXPECT_EQ(harness.dialogs.addins.size(), 4u);
}

TEST(HostLoading, AModuleOfANewerHostVersionGetsTheRibbon) {
  HostHarness harness;
  ConfiguredStore(harness);
  std::string error;
  ASSERT_EQ(RegisterModule(ModulePath(), true, false, error), ph::kOk) << error;
  harness.Start("14.0.0.4760");
  EXPECT_TRUE(harness.Boxes().empty());
  QCoreApplication::processEvents();
  // The ribbon replaces the tool bar: a module gets one or the other, decided by the host version
  // given to Start.
  EXPECT_EQ(harness.window().findChild<QToolBar*>("KORVEL"), nullptr);
  RibbonView* ribbon = harness.window().ribbon();
  ASSERT_TRUE(ribbon->isVisible());
  ASSERT_EQ(ribbon->count(), 1);
  EXPECT_EQ(ribbon->tabText(0), "Korvel");
  EXPECT_NE(ribbon->findChild<QWidget*>("KorvelTool"), nullptr);
  auto* sync = ribbon->findChild<QToolButton*>("Synchronize");
  auto* settings = ribbon->findChild<QToolButton*>("Settings");
  ASSERT_NE(sync, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(sync->text(), "Synchronize");
  EXPECT_EQ(settings->text(), "Settings...");
  EXPECT_NE(sync->toolTip().indexOf("Synchronize with Korvel"), -1);
  auto* tools = harness.window().findChild<QMenu*>("Menu:Tools");
  ASSERT_NE(tools, nullptr);
  // The Tools menu itself is still there, but without the add-in's submenu.
  EXPECT_EQ(tools->findChild<QMenu*>("Menu:Korvel"), nullptr);
}

}  // namespace
}  // namespace korvel::host
