// SPDX-License-Identifier: Apache-2.0
// The settings object through a real store file and a real KorvelClient.ini in a fresh home.
#include "addin/addin_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "addin/user_password.h"
#include "tests/support/addin/log_capture.h"
#include "tests/support/addin/user_environment.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;
namespace tag = settings_tag;

// Checks what settings survive the way from CAddinConfig to the store's root folder or the ini and
// back. The fixture tests write through a config, or plant raw properties with Put, and read back
// with Stored, which opens a session of its own and so sees what was saved rather than what a
// handle still holds. Loaded stands for a fresh start of the program. One test stops a save
// half-way with a glog sink to make two saves overlap, and the plain AddinSettings tests need no
// store at all.
class AddinConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  // The session is replaced before the root, because the root is taken from it. After a call, root
  // belongs to the new session.
  void Open() {
    session.emplace();
    session->Logon(user.home() + "/store.db");
    root.emplace(session->Stores().DefaultStore().RootFolder());
  }
  // The store file as another program sees it.
  store::Value Stored(std::uint32_t propertyTag) const {
    store::Session other;
    other.Logon(user.home() + "/store.db");
    return other.Stores().DefaultStore().RootFolder().Fields(store::DaslName(propertyTag));
  }
  // Writes past CAddinConfig, so a test can plant types and values of its own choosing. The save
  // is what lets other sessions see the property.
  void Put(std::uint32_t propertyTag, store::Value value) {
    root->PutFields(store::DaslName(propertyTag), std::move(value));
    root->Save();
  }
  // Builds a new config on the same ini and reopens the store before loading, so nothing is
  // carried over in memory. It also replaces root: a later SaveToStore(*root) in the test goes
  // through the new handle.
  std::unique_ptr<CAddinConfig> Loaded() {
    auto config = std::make_unique<CAddinConfig>(ini);
    Open();
    config->LoadFromStore(*root);
    return config;
  }

  // Declared first because the ini below takes its path from user.home(). Members are destroyed in
  // reverse order, so root and session go before the home folder's object.
  testing::UserEnvironment user;
  CClientIni ini{ClientIniPaths::InFolder(user.home() + "/ini")};
  std::optional<store::Session> session;
  std::optional<store::Folder> root;
};

// The values are chosen to differ from the defaults, such as port 9001 against 8088 and
// conflictPrompt 0 against 1. A field lost on the way would come back as its default and fail the
// comparison.
AddinSettings EveryFieldChanged() {
  AddinSettings s;
  s.serverAddress = "korvel.example";
  s.port = 9001;
  s.sslPort = 9002;
  s.userName = "amy";
  s.myUserId = 42;
  // The bytes C3 A4 are one UTF-8 letter, so the password covers text outside ASCII as well as a
  // space. The escape ends at the s, which is no hex digit.
  s.password = "p\xC3\xA4ss word";
  s.serverGuid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  s.onFailureChoice = 2;
  s.showProgress = 0;
  s.autoHide = 1;
  s.markUnread = 1;
  s.dismissReminders = 1;
  s.clientMaySetInterval = 1;
  s.serverInterval = 17;
  s.otherAttachmentsFlag = 1;
  s.emailAttachmentsFlag = 2;
  s.calendarWeeks = 6;
  s.serverVersion = "V1.0";
  s.localIntervalOn = 1;
  s.localInterval = 9;
  s.conflictPrompt = 0;
  s.servers = "korvel.example,backup";
  s.defaultPort = "9001";
  s.configured = 1;
  s.publicRootEntryId = "00AB";
  s.ownerContainerEntryId = "00CD";
  return s;
}

TEST_F(AddinConfigTest, EveryFieldSurvivesARoundTripThroughTheStoreFileAndTheIni) {
  const AddinSettings want = EveryFieldChanged();
  CAddinConfig config(ini);
  config.Change([&](AddinSettings& s) {
    // The assignment below replaces the whole struct, and want knows nothing of this config's own
    // temporary folder. The path is kept and put back.
    const std::string temp = s.tempFolder;
    s = want;
    s.tempFolder = temp;
  });
  config.SaveToStore(*root);
  EXPECT_FALSE(config.dirty());

  // The stored types: flags 16-bit, numbers 32-bit, texts strings, the password sealed.
  EXPECT_EQ(Stored(tag::kConfigured), store::Value(std::int16_t{1}));
  EXPECT_EQ(Stored(tag::kEmailAttachments), store::Value(std::int16_t{2}));
  EXPECT_EQ(Stored(tag::kPort), store::Value(std::int32_t{9001}));
  EXPECT_EQ(Stored(tag::kOwnerContainerEntryId), store::Value(std::string("00CD")));
  EXPECT_EQ(Stored(tag::kServerVersion), store::Value(std::string("V1.0")));
  // Held in a named variable because get_if returns a pointer into it; the pointer would dangle if
  // it came from a temporary.
  const store::Value password = Stored(tag::kPassword);
  const auto* sealed = std::get_if<std::string>(&password);
  ASSERT_NE(sealed, nullptr);
  // This is the plain ASCII tail of the password, so finding it would mean that readable text
  // reached the store.
  EXPECT_EQ(sealed->find("ss word"), std::string::npos);
  EXPECT_FALSE(OpenStoredPassword(*sealed).wasPlain);
  EXPECT_EQ(ini.GetServers(), "korvel.example,backup");

  const AddinSettings got = Loaded()->Snapshot();
  // Loading a sealed password and non-zero ports leaves nothing to write back. A plain-text
  // password, tested further down, does set dirty.
  EXPECT_FALSE(Loaded()->dirty());
  EXPECT_EQ(got.serverAddress, want.serverAddress);
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.sslPort, want.sslPort);
  EXPECT_EQ(got.userName, want.userName);
  EXPECT_EQ(got.myUserId, want.myUserId);
  EXPECT_EQ(got.password, want.password);
  EXPECT_EQ(got.serverGuid, want.serverGuid);
  EXPECT_EQ(got.onFailureChoice, want.onFailureChoice);
  EXPECT_EQ(got.showProgress, want.showProgress);
  EXPECT_EQ(got.autoHide, want.autoHide);
  EXPECT_EQ(got.markUnread, want.markUnread);
  EXPECT_EQ(got.dismissReminders, want.dismissReminders);
  EXPECT_EQ(got.clientMaySetInterval, want.clientMaySetInterval);
  EXPECT_EQ(got.serverInterval, want.serverInterval);
  EXPECT_EQ(got.otherAttachmentsFlag, want.otherAttachmentsFlag);
  EXPECT_EQ(got.emailAttachmentsFlag, want.emailAttachmentsFlag);
  EXPECT_EQ(got.calendarWeeks, want.calendarWeeks);
  EXPECT_EQ(got.serverVersion, want.serverVersion);
  EXPECT_EQ(got.localIntervalOn, want.localIntervalOn);
  EXPECT_EQ(got.localInterval, want.localInterval);
  EXPECT_EQ(got.conflictPrompt, want.conflictPrompt);
  EXPECT_EQ(got.servers, want.servers);
  EXPECT_EQ(got.defaultPort, want.defaultPort);
  EXPECT_EQ(got.configured, want.configured);
  EXPECT_EQ(got.publicRootEntryId, want.publicRootEntryId);
  EXPECT_EQ(got.ownerContainerEntryId, want.ownerContainerEntryId);
}

TEST_F(AddinConfigTest, AStoreWithoutTheSettingsKeepsEveryDefault) {
  const AddinSettings defaults;
  const AddinSettings got = Loaded()->Snapshot();
  EXPECT_EQ(got.port, 8088);
  EXPECT_EQ(got.sslPort, 8090);
  EXPECT_EQ(got.showProgress, 1);
  EXPECT_EQ(got.localIntervalOn, 0);
  EXPECT_EQ(got.localInterval, 3);
  EXPECT_EQ(got.conflictPrompt, 1);
  EXPECT_EQ(got.configured, 0);
  EXPECT_EQ(got.defaultPort, "8088");
  EXPECT_EQ(got.password, "");
  EXPECT_EQ(got.serverAddress, defaults.serverAddress);
  EXPECT_EQ(got.onFailureChoice, 0);
  EXPECT_FALSE(got.passwordUnreadable);
}

// An absent property keeps the field; a port of 0 becomes the default and is put back. (The
// store never hands out an empty value: putting one removes the property.)
TEST_F(AddinConfigTest, AbsentValuesKeepTheFieldAndZeroPortsBecomeTheDefaults) {
  Put(tag::kPort, std::int32_t{0});
  Put(tag::kSslPort, std::int32_t{0});
  root->PutFields(store::DaslName(tag::kConfigured), std::monostate{});
  CAddinConfig config(ini);
  // Set before the load, these two show that an absent property leaves the current value alone and
  // does not reset it: localInterval stays 12 and does not fall back to 3.
  config.Set(&AddinSettings::configured, 1);
  config.Set(&AddinSettings::localInterval, 12);
  config.LoadFromStore(*root);
  const AddinSettings got = config.Snapshot();
  EXPECT_EQ(got.configured, 1);
  EXPECT_EQ(got.localInterval, 12);
  EXPECT_EQ(got.port, 8088);
  EXPECT_EQ(got.sslPort, 8090);
  EXPECT_EQ(root->Fields(store::DaslName(tag::kPort)), store::Value(std::int32_t{8088}));
  EXPECT_EQ(root->Fields(store::DaslName(tag::kSslPort)), store::Value(std::int32_t{8090}));
  // The corrected ports were read from this handle so far. Stored uses another session, so the
  // folder is saved before asking it.
  root->Save();
  EXPECT_EQ(Stored(tag::kPort), store::Value(std::int32_t{8088}));
}

TEST_F(AddinConfigTest, ValuesOfAnotherTypeAreTakenWhenTheyFitAndIgnoredWhenNot) {
  // Text is taken as a number once the blanks around it are dropped, giving 9100. Two raw bytes
  // are not taken as a number, so localInterval keeps its default 3 and one warning names the
  // property. In the other direction the integer 77 becomes the text "77".
  Put(tag::kPort, std::string(" 9100 "));
  Put(tag::kLocalInterval, store::Bytes{1, 2});
  Put(tag::kShowProgress, true);
  Put(tag::kOwnerContainerEntryId, std::int32_t{77});
  // Must exist before Loaded() runs, since the warning counted below is logged during the load.
  testing::LogCapture log;
  const AddinSettings got = Loaded()->Snapshot();
  EXPECT_EQ(got.port, 9100);
  EXPECT_EQ(got.localInterval, 3);
  EXPECT_EQ(got.showProgress, 1);
  EXPECT_EQ(got.ownerContainerEntryId, "77");
  EXPECT_EQ(log.Count(google::GLOG_WARNING, store::DaslName(tag::kLocalInterval)), 1);
}

TEST_F(AddinConfigTest, TheServerVersionIsReadWhereItIsWrittenAndStillUnderTheOldTag) {
  // With only the old tag present its value is used. Once both are there the current tag wins, so
  // V1.0 hides V0.9.
  Put(tag::kServerVersionOld, std::string("V0.9"));
  EXPECT_EQ(Loaded()->Snapshot().serverVersion, "V0.9");
  Put(tag::kServerVersion, std::string("V1.0"));
  EXPECT_EQ(Loaded()->Snapshot().serverVersion, "V1.0");
}

TEST_F(AddinConfigTest, APasswordStoredInPlainTextIsSealedAtTheNextSave) {
  Put(tag::kPassword, std::string("hunter2"));
  std::unique_ptr<CAddinConfig> config = Loaded();
  EXPECT_EQ(config->Get(&AddinSettings::password), "hunter2");
  // Dirty after a mere load is what gets the password sealed: a save with nothing changed would
  // skip the write and leave the plain text in the store.
  EXPECT_TRUE(config->dirty());
  config->SaveToStore(*root);
  const store::Value password = Stored(tag::kPassword);
  const auto* stored = std::get_if<std::string>(&password);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(*stored, "hunter2");
  const OpenedPassword opened = OpenStoredPassword(*stored);
  EXPECT_FALSE(opened.wasPlain);
  EXPECT_EQ(opened.password, "hunter2");
  EXPECT_EQ(Loaded()->Get(&AddinSettings::password), "hunter2");
}

// A key that was replaced or damaged: the password is asked for again; the stored value is
// kept (it opens again once the key comes back); a new password cannot be sealed with a
// damaged key, and the save fails with dirty still set.
TEST_F(AddinConfigTest, ADamagedKeyFileAsksForThePasswordAgainAndLosesNothing) {
  {
    CAddinConfig config(ini);
    config.SetPassword("s3cret");
    config.SaveToStore(*root);
  }
  const store::Value sealed = Stored(tag::kPassword);
  // Read after the save has sealed a password with this key, so that the same key can be put back
  // at the end of the test.
  const std::string key = testing::ReadWholeFile(user.userKeyFile());
  testing::WriteWholeFile(user.userKeyFile(), "short");

  testing::LogCapture log;
  std::unique_ptr<CAddinConfig> config = Loaded();
  EXPECT_EQ(config->Get(&AddinSettings::password), "");
  EXPECT_TRUE(config->Get(&AddinSettings::passwordUnreadable));
  EXPECT_EQ(log.Count(google::GLOG_ERROR, "The stored password cannot be opened"), 1);

  // A change to another field makes the save write. The empty password now in memory must not
  // replace the sealed one, which would be lost for good.
  config->Set(&AddinSettings::serverAddress, "other.example");
  config->SaveToStore(*root);
  EXPECT_EQ(Stored(tag::kPassword), sealed);

  config->SetPassword("typed again");
  CGIT table;
  table.InitGIT();
  table.RegisterRootFolder(*root);
  // Save reports the failed sealing as 2; a table with no root folder gives 1, and success gives
  // 0. Dirty stays set so that a later save tries again.
  EXPECT_EQ(config->Save(table), 2);
  EXPECT_TRUE(config->dirty());
  EXPECT_EQ(Stored(tag::kPassword), sealed);

  // With the key back, the old value opens again.
  testing::WriteWholeFile(user.userKeyFile(), key);
  EXPECT_EQ(Loaded()->Get(&AddinSettings::password), "s3cret");
}

TEST_F(AddinConfigTest, SavingTwiceWithoutAChangeWritesOnce) {
  CAddinConfig config(ini);
  config.Set(&AddinSettings::serverAddress, "first.example");
  config.SaveToStore(*root);
  {
    store::Session other;
    other.Logon(user.home() + "/store.db");
    store::Folder otherRoot = other.Stores().DefaultStore().RootFolder();
    otherRoot.PutFields(store::DaslName(tag::kServerAddress), std::string("changed elsewhere"));
    otherRoot.Save();
  }
  config.SaveToStore(*root);
  EXPECT_EQ(Stored(tag::kServerAddress), store::Value(std::string("changed elsewhere")));
  config.Set(&AddinSettings::serverAddress, "first.example");  // unchanged: not dirty
  EXPECT_FALSE(config.dirty());
}

TEST_F(AddinConfigTest, SaveAndResetGoThroughTheInterfaceTable) {
  CAddinConfig config(ini);
  CGIT table;
  EXPECT_EQ(config.Save(table), 1);  // no root folder to be had
  table.InitGIT();
  table.RegisterStore(session->Stores().DefaultStore());
  table.RegisterRootFolder(*root);
  config.Set(&AddinSettings::configured, 1);
  int saves = 0;
  // The save runs on another thread and reaches the root folder through the table, not through
  // this thread's handle. Joining at once orders the increment before the check, so a plain int is
  // enough.
  std::thread([&] { saves += config.Save(table) == 0; }).join();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Stored(tag::kConfigured), store::Value(std::int16_t{1}));
  int cleared = 0;
  // The reset reaches the store by itself, with no Save call after it, and runs the callback once.
  EXPECT_EQ(config.ResetConfigured([&] { ++cleared; }, table), 0);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(Stored(tag::kConfigured), store::Value(std::int16_t{0}));
}

TEST_F(AddinConfigTest, LoadSettingsFillsTheListsFromTheStore) {
  CAddinConfig config(ini);
  const store::Store handle = session->Stores().DefaultStore();
  config.LoadSettings(handle, *root);
  const AddinSettings got = config.Snapshot();
  // Expected names are taken from the store's own folders, so the test does not depend on how the
  // store names them.
  EXPECT_EQ(got.excludedNames, (std::vector<std::string>{handle.GetDefaultFolder(3).Name(),
                                                         handle.GetDefaultFolder(4).Name()}));
  EXPECT_TRUE(got.IsExcludedName("deleted items"));
  EXPECT_EQ(got.publicRootNames, std::vector<std::string>{"Korvel Public Folder"});
  // Comparing vectors also checks the order, which is 10, 9, 12, 13 and not ascending.
  EXPECT_EQ(got.preselectedIds,
            (std::vector<std::string>{handle.GetDefaultFolder(10).EntryID(), handle.GetDefaultFolder(9).EntryID(),
                                      handle.GetDefaultFolder(12).EntryID(), handle.GetDefaultFolder(13).EntryID()}));
  for (int number : {3, 4, 5, 6, 9, 10, 11, 12, 13, 16}) {
    std::string id = handle.GetDefaultFolder(number).EntryID();
    EXPECT_TRUE(got.IsDefaultFolder(id)) << number;
    // Entry IDs must match in either case. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(got.IsDefaultFolder(id)) << number;
  }
  EXPECT_FALSE(got.IsDefaultFolder(root->Folders().Add("Mine").EntryID()));
}

TEST_F(AddinConfigTest, TheTemporaryFolderIsPrivateToTheProcessAndRemovedWhole) {
  CAddinConfig config(ini);
  CAddinConfig second(ini);
  const std::string folder = config.TempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(folder.rfind(user.runtimeFolder() + "/Korvel-", 0), 0u) << folder;
  EXPECT_NE(second.TempFolder(), folder);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full access
  // and everyone else none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Removal takes the folder's files and links, never what a link points at.
  const std::string outside = user.home() + "/keep.txt";
  testing::WriteWholeFile(outside, "keep");
  testing::WriteWholeFile(folder + "item.msg", "x");
  std::filesystem::create_symlink(outside, folder + "link");
  // A removal that followed this link would empty the home folder, keep.txt included, which is why
  // that file is read again afterwards.
  std::filesystem::create_directory_symlink(user.home(), folder + "home");
  config.DeleteTemplateFolder();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(testing::ReadWholeFile(outside), "keep");
  // A later run gets a folder again.
  const std::string again = config.TempFolder();
  EXPECT_FALSE(again.empty());
  EXPECT_TRUE(std::filesystem::is_directory(again));
}

// The UI thread changes settings while a worker takes copies: every copy is whole.
TEST_F(AddinConfigTest, CopiesTakenWhileAnotherThreadChangesAreNeverTorn) {
  CAddinConfig config(ini);
  // Ties three fields together: change(5) gives port 5, sslPort 6 and "user5". A copy that mixed
  // two changes would break the relation, so the worker can spot it without knowing which change
  // it saw.
  const auto change = [&config](int i) {
    config.Change([i](AddinSettings& s) {
      s.port = i;
      s.sslPort = i + 1;
      s.userName = "user" + std::to_string(i);
    });
  };
  change(0);  // the defaults do not satisfy the check the worker makes
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread worker([&] {
    while (!done) {
      const AddinSettings copy = config.Snapshot();
      if (copy.sslPort != copy.port + 1 || copy.userName != "user" + std::to_string(copy.port)) ++torn;
    }
  });
  for (int i = 1; i <= 2000; ++i) change(i);
  done = true;
  worker.join();
  EXPECT_EQ(torn, 0);
}

// Holds the first thread that logs a line holding the text, right after glog has let go of
// its locks, until Release(): a save can be stopped half-way, after its copy of the settings
// and before its write.
class HoldAtLogLine final : public google::LogSink {
 public:
  // The sink is registered in the body, after all members are initialised, because another thread
  // may log and call send() from that moment on.
  explicit HoldAtLogLine(std::string text) : text_(std::move(text)) { google::AddLogSink(this); }
  ~HoldAtLogLine() override {
    // A held thread is let go before the sink is removed; otherwise it would go on waiting for a
    // release that nobody gives.
    Release();
    google::RemoveLogSink(this);
  }
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
            size_t length) override {
    // The message comes with a length and need not end in a null byte, so the search is bounded by
    // the view.
    if (std::string_view(message, length).find(text_) == std::string_view::npos) return;
    std::lock_guard lock(mutex_);
    // Only the first thread to log the text is picked. A second save logging the same line passes,
    // which lets the two overlap.
    if (!chosen_) {
      chosen_ = true;
      holding_ = std::this_thread::get_id();
    }
  }
  // glog calls this on the logging thread after send(), for other messages too. Threads that were
  // not picked return at once, and so does the picked one after the release.
  void WaitTillSent() override {
    std::unique_lock lock(mutex_);
    if (!chosen_ || holding_ != std::this_thread::get_id() || released_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    // The limit turns a log line that never comes into a failed assertion instead of a test that
    // hangs.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    // The flag stays set, so the second call, from the destructor, changes nothing, and a thread
    // that arrives late does not stop.
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::string text_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool chosen_ = false;
  bool held_ = false;
  bool released_ = false;
  std::thread::id holding_;
};

// Two threads save at once (the progress window's options while the run keeps an entry id):
// the save that took its copy first must not overwrite the later one in the store and still
// call the settings saved.
TEST_F(AddinConfigTest, ASaveThatTookItsCopyEarlierNeverOverwritesALaterSave) {
  CAddinConfig config(ini);
  config.SaveToStore(*root);
  const std::string path = user.home() + "/store.db";
  // Each thread opens its own session and folder, so the config is the only object the two saves
  // share.
  auto saveOnItsOwnHandle = [&] {
    store::Session other;
    other.Logon(path);
    store::Folder otherRoot = other.Stores().DefaultStore().RootFolder();
    config.SaveToStore(otherRoot);
  };
  // Created after the initial save, which runs on the test's own thread: held there, that thread
  // could never reach Release(). It must also exist before the first thread starts, or its log
  // line could be missed.
  HoldAtLogLine hold("KorvelEntryID: ");
  config.Set(&AddinSettings::autoHide, 1);
  std::thread first(saveOnItsOwnHandle);
  ASSERT_TRUE(hold.WaitUntilHeld());
  config.Set(&AddinSettings::markUnread, 1);  // after the first save took its copy
  std::future<void> second = std::async(std::launch::async, saveOnItsOwnHandle);
  // Unheld, the second save ends here; the first one then writes its older copy.
  second.wait_for(std::chrono::milliseconds(500));
  hold.Release();
  first.join();
  // Also rethrows an exception from the second save, which would otherwise go unnoticed.
  second.get();
  config.SaveToStore(*root);  // what a later save finds still to write
  EXPECT_EQ(Stored(tag::kAutoHide), store::Value(std::int16_t{1}));
  // Only the second save's copy has this flag. An older copy written last would drop it from the
  // store, and the save above could repair that only if the config still counted as dirty.
  EXPECT_EQ(Stored(tag::kMarkUnread), store::Value(std::int16_t{1}));
  EXPECT_FALSE(config.dirty());
}

TEST(AddinSettings, SyncInterval) {
  struct Case {
    std::int32_t maySet, localOn, local, server, minutes;
  };
  // The local interval counts only if the client may set it, it is switched on and it is above
  // zero; otherwise the server's counts if above zero, and failing that 5 minutes. So {1, 1, -1,
  // 9} gives 9, while {1, 0, 7, 0} ignores the 7 and gives 5.
  const Case cases[] = {
      {1, 1, 7, 20, 7}, {1, 1, 0, 20, 20}, {1, 1, 0, 0, 5}, {0, 1, 7, 20, 20},
      {1, 0, 7, 0, 5},  {0, 0, 0, -3, 5},  {1, 1, -1, 9, 9},
  };
  for (const Case& c : cases) {
    AddinSettings s;
    s.clientMaySetInterval = c.maySet;
    s.localIntervalOn = c.localOn;
    s.localInterval = c.local;
    s.serverInterval = c.server;
    EXPECT_EQ(s.GetSyncInterval(), c.minutes) << c.maySet << c.localOn << c.local << c.server;
  }
}

TEST(AddinSettings, AttachmentsOwnerNamesAndThePublicRoot) {
  AddinSettings s;
  EXPECT_TRUE(s.SkipsAttachments(0));
  EXPECT_TRUE(s.SkipsAttachments(1));
  s.emailAttachmentsFlag = 2;
  s.otherAttachmentsFlag = 1;
  EXPECT_FALSE(s.SkipsAttachments(0));
  EXPECT_FALSE(s.SkipsAttachments(6));
  EXPECT_FALSE(s.SkipsAttachments(2));

  // Owner -1 has a fixed name and needs no entry in the user list, which is still empty here.
  // Other IDs are looked up, and an unknown one gives an empty name.
  EXPECT_EQ(s.GetOwnerDisplayName(-1), "Public Folders");
  s.users = {{7, "amy", "Amy Pond"}};
  EXPECT_EQ(s.GetOwnerDisplayName(7), "Amy Pond(amy)");
  EXPECT_EQ(s.GetOwnerDisplayName(8), "");

  EXPECT_FALSE(s.IsPublicRoot(""));
  // IDs are compared without case but in full: 00ABCDE0 differs in the last digit alone and is
  // refused.
  s.publicRootEntryId = "00ABCDEF";
  EXPECT_TRUE(s.IsPublicRoot("00abcdef"));
  EXPECT_FALSE(s.IsPublicRoot("00ABCDE0"));
}

TEST_F(AddinConfigTest, AddServerTrimsAndComparesWithoutCase) {
  CAddinConfig config(ini);
  config.AddServer("  Korvel.Example ");
  EXPECT_EQ(config.Get(&AddinSettings::servers), "Korvel.Example");
  // A name that differs only in case is already in the list, so the first spelling stays. The
  // blank entry after it trims to nothing and must not leave a stray comma.
  config.AddServer("korvel.example");
  config.AddServer("   ");
  EXPECT_EQ(config.Get(&AddinSettings::servers), "Korvel.Example");
  config.AddServer(" backup ");
  EXPECT_EQ(config.Get(&AddinSettings::servers), "Korvel.Example,backup");
  EXPECT_EQ(config.Read([](const AddinSettings& s) { return s.GetServerList(); }),
            (std::vector<std::string>{"Korvel.Example", "backup"}));
}

}  // namespace
}  // namespace korvel::addin
