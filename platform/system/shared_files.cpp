// SPDX-License-Identifier: Apache-2.0
#include "platform/system/shared_files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/system/child_process.h"
#include "platform/system/file_modes.h"
#include "platform/system/packaging_texts.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::sys {
namespace {

// Keeps the files that the server and the console share usable for both of their accounts. One
// table, SharedEntries, holds the paths, the modes they should have and the access each side
// needs. PrepareSharedFolder applies that table to the disk, while CheckSharedAccess compares the
// disk with the needs of the running account and has DescribeAccessProblem put each refusal into a
// sentence with a remedy. The judging functions work on facts gathered beforehand by StatFile and
// ThisAccount. MakeServiceAccount creates the account and the group on which the sharing rests.
constexpr AccessNeed kNone = AccessNeed::kNone;
constexpr AccessNeed kRead = AccessNeed::kRead;
constexpr AccessNeed kWrite = AccessNeed::kReadWrite;

std::string ModeText(mode_t mode) {
  // The mask leaves at most four octal digits, so the text and its end mark fit: 0644 gives "0644"
  // and 02750 gives "2750".
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The entry lies in storage that a later lookup may overwrite, so the name is returned as a copy.
// A group without an entry is shown by its number.
std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr && entry->gr_name != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(uid);
}

bool InGroup(const AccountFacts& account, gid_t gid) {
  // The list from getgroups need not contain the effective group, so that one is compared
  // separately.
  return account.gid == gid || std::find(account.groups.begin(), account.groups.end(), gid) != account.groups.end();
}

// The bits that apply to the account: the owner's, the group's or the others'.
mode_t ApplicableBits(const FileFacts& file, const AccountFacts& account) {
  // The first class that matches decides alone, as in the kernel: an owner whose own bits are 0 is
  // refused even if the group bits would allow it. With mode 0640 the owner gets 6, the group 4
  // and the others 0.
  if (file.owner == account.uid) return (file.mode >> 6) & 7;
  if (InGroup(account, file.group)) return (file.mode >> 3) & 7;
  return file.mode & 7;
}

bool BitsAllow(mode_t bits, bool folder, AccessNeed need) {
  if (need == kNone) return true;
  // Read is 4, write 2 and search 1. Writing in a folder needs 4+2+1=7, so bits of 6 are refused
  // there although they do for a file: without the search bit nothing inside the folder can be
  // reached.
  mode_t wanted = 4;
  if (need == kWrite) wanted |= 2;
  if (folder) wanted |= 1;
  return (bits & wanted) == wanted;
}

// The path of an entry: below the Korvel folder, except the lock files, which live in the run
// folder of this machine.
std::string EntryPath(const std::string& korvelFolder, const std::string& relativePath) {
  if (relativePath.empty()) return korvelFolder;
  if (relativePath == "run" || relativePath.rfind("run/", 0) == 0) {
    // Only the default Korvel folder has its run folder elsewhere; any other one, such as a folder
    // made for a test, keeps it inside itself.
    const std::string run = korvelFolder == CommonAppDataFolder() + "/Korvel" ? KorvelRunFolder() : korvelFolder + "/run";
    // Cutting three characters keeps the slash: "run/KORVEL_SERVER_NAME.lock" adds
    // "/KORVEL_SERVER_NAME.lock" to the run folder.
    return relativePath == "run" ? run : run + relativePath.substr(3);
  }
  return korvelFolder + "/" + relativePath;
}

// Sets the mode of the file an O_PATH descriptor names (fchmod refuses such a descriptor):
// through the kernel's own link to the descriptor, which leads to that very file, never to
// what a path names by then.
bool ChangeModeOf(int fd, mode_t mode) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(self.c_str(), mode) == 0;
}

}  // namespace

// Each row holds a path below the Korvel folder (empty for that folder itself), whether it is a
// folder, its mode, and the needs of the server and of the console. A parent must stand before its
// children, since PrepareSharedFolder creates the folders in this order and one level at a time.
std::vector<SharedEntry> SharedEntries(const std::string& databasePath) {
  std::vector<SharedEntry> entries = {
      {"", true, kSharedFolderMode, kWrite, kWrite},
      {"Data", true, kSharedFolderMode, kWrite, kWrite},
      {"Log", true, kSharedFolderMode, kWrite, kWrite},
      {"run", true, kSharedFolderMode, kWrite, kWrite},
      {"KorvelServer.ini", false, kSharedFileMode, kRead, kWrite},
      {"secret.key", false, kGroupReadFileMode, kRead, kRead},
      {"Log/KorvelServer.log", false, kGroupReadFileMode, kWrite, kNone},
      {"Log/KorvelAdmin.log", false, kGroupReadFileMode, kNone, kWrite},
      {"run/KORVEL_SERVER_NAME.lock", false, kSharedFileMode, kWrite, kRead},
      {"run/KORVEL_SERVER_LOG.lock", false, kSharedFileMode, kRead, kWrite},
      {"tls", true, 02750, kRead, kNone},
      {"tls/KorvelServer.key", false, kGroupReadFileMode, kRead, kNone},
      {"tls/KorvelServer.crt", false, 0644, kRead, kNone},
      {"Data/Items", true, kItemFolderMode, kWrite, kNone},
  };
  if (!databasePath.empty()) {
    // SQLite keeps its write-ahead log and shared memory beside the database, and both sides have
    // to write them as well. The path is relative to the Korvel folder, like the others:
    // "Data/x.db" also adds "Data/x.db-wal" and "Data/x.db-shm".
    for (const char* suffix : {"", "-wal", "-shm"}) {
      entries.push_back({databasePath + suffix, false, kSharedFileMode, kWrite, kWrite});
    }
  }
  return entries;
}

FileFacts StatFile(const std::string& path) {
  FileFacts facts;
  struct stat st {};
  // lstat describes a link itself and not its target. On failure the facts keep exists unset,
  // which callers have to test before using the rest.
  if (::lstat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.folder = S_ISDIR(st.st_mode);
  facts.owner = st.st_uid;
  facts.group = st.st_gid;
  facts.mode = st.st_mode & 07777;
  facts.groupName = GroupName(st.st_gid);
  return facts;
}

AccountFacts ThisAccount() {
  AccountFacts account;
  // The effective ids are taken because the kernel checks file access by them, not by the real
  // ones.
  account.uid = ::geteuid();
  account.gid = ::getegid();
  account.name = UserName(account.uid);
  // With a size of 0 the call only returns the number of groups; the second call fills the list,
  // which is then cut to what really arrived.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    account.groups.resize(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, account.groups.data());
    account.groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  if (const group* shared = ::getgrnam(kSharedGroupName); shared != nullptr) {
    account.sharedGroupExists = true;
    // Judged by the groups this process carries, not by the group database. An account added a
    // moment ago still counts as outside until its next login, hence "log in again" in the advice
    // below.
    account.inSharedGroup = InGroup(account, shared->gr_gid);
  }
  return account;
}

bool Allows(const FileFacts& file, const AccountFacts& account, AccessNeed need) {
  // Mode bits do not hold root back from reading or writing, so they are not looked at for it.
  if (need == kNone || account.uid == 0) return true;
  return BitsAllow(ApplicableBits(file, account), file.folder, need);
}

std::string DescribeAccessProblem(const std::string& path, const FileFacts& file, const AccountFacts& account,
                                  AccessNeed need, mode_t expectedMode, const std::string& setupCommand) {
  // An empty result means that there is no problem.
  if (Allows(file, account, need)) return {};
  const std::string verb = need == kWrite ? (file.folder ? "write in" : "write") : (file.folder ? "open" : "read");
  std::string text = "The account " + account.name + " cannot " + verb + " " + path + " (owner " +
                     UserName(file.owner) + ", group " + file.groupName + ", mode " + ModeText(file.mode) + "): ";
  // Only the membership is missing when the file is the shared group's and its group bits
  // would do.
  const bool groupBitsDo = BitsAllow((file.mode >> 3) & 7, file.folder, need);
  // With mode 0660 the group bits are 6 and cover a write, so joining the group is enough. With
  // 0600 they are 0, membership would not help, and the last message asks for the right mode
  // instead.
  if (account.sharedGroupExists && file.groupName == kSharedGroupName && groupBitsDo && !account.inSharedGroup) {
    return text + "it needs to be in the group " + kSharedGroupName + ". Fix: adduser " + account.name + " " +
           kSharedGroupName + ", then log in again.";
  }
  if (!account.sharedGroupExists) {
    return text + "the group " + kSharedGroupName + " does not exist. Fix: sudo " + setupCommand + ".";
  }
  return text + "it should belong to the group " + kSharedGroupName + " with mode " + ModeText(expectedMode) +
         ". Fix: sudo " + setupCommand + ".";
}

std::vector<std::string> CheckSharedAccess(const std::string& korvelFolder, SharingSide side,
                                           const std::string& databasePath, const std::string& setupCommand) {
  const AccountFacts account = ThisAccount();
  std::vector<std::string> problems;
  for (const SharedEntry& entry : SharedEntries(databasePath)) {
    const AccessNeed need = side == SharingSide::kServer ? entry.server : entry.console;
    if (need == kNone) continue;
    const std::string path = EntryPath(korvelFolder, entry.relativePath);
    const FileFacts file = StatFile(path);
    // Files that are not there yet are no problem. One behind a folder this account cannot search
    // looks missing too, so the message is then about the folder.
    if (!file.exists) continue;
    std::string problem = DescribeAccessProblem(path, file, account, need, entry.mode, setupCommand);
    if (!problem.empty()) problems.push_back(std::move(problem));
  }
  return problems;
}

bool PrepareSharedFolder(const std::string& korvelFolder, std::string& error, const std::string& databasePath) {
  const group* shared = ::getgrnam(kSharedGroupName);
  // Without the shared group the files get this process's own group, so the preparation also works
  // before the account is made.
  const gid_t gid = shared != nullptr ? shared->gr_gid : ::getegid();
  // Only root can give files to another owner. For others the uid stays -1, which fchownat takes
  // as leaving the owner unchanged.
  const passwd* service = ::geteuid() == 0 ? ::getpwnam(kSharedGroupName) : nullptr;
  const uid_t uid = service != nullptr ? service->pw_uid : static_cast<uid_t>(-1);
  bool ok = true;
  auto fail = [&](const std::string& what) {
    // Only the first failure is reported, but the loop still goes on with the remaining entries.
    if (ok) error = what + ": " + std::strerror(errno);
    ok = false;
  };
  for (const SharedEntry& entry : SharedEntries(databasePath)) {
    const std::string path = entry.relativePath.empty() ? korvelFolder : korvelFolder + "/" + entry.relativePath;
    // mkdir gets just the permission bits, 02750 as 0750, and the umask may cut them further;
    // ChangeModeOf sets the full mode afterwards. A folder that exists already is brought into
    // line in the same way.
    if (entry.folder && ::mkdir(path.c_str(), entry.mode & 0777) != 0 && errno != EEXIST) {
      fail("cannot create " + path);
      continue;
    }
    // An O_PATH descriptor names the file without opening it: closing it never drops the POSIX
    // locks this process holds on the file (a SQLite connection's, which any close of an opened
    // descriptor of the database or its journals would end). With O_NOFOLLOW a link is named
    // itself, never its target.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (entry.folder ? O_DIRECTORY : 0));
    if (fd < 0) {
      // Missing, or something else where a folder of ours would be: left alone.
      if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) fail("cannot open " + path);
      continue;
    }
    struct stat st {};
    // The type is tested on the descriptor, so the changes below hit the very file that was
    // tested, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || (entry.folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
      ::close(fd);
      continue;  // a link, or not a file of ours: left alone
    }
    // The owner and group first: a change of either clears the setgid bit the mode then sets.
    if ((st.st_gid != gid || (uid != static_cast<uid_t>(-1) && st.st_uid != uid)) &&
        ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0) {
      // An ordinary owner may pass a file only to a group it belongs to. After a failure the mode
      // is still tried.
      fail("cannot give " + path + " the group " + GroupName(gid));
    }
    if (!ChangeModeOf(fd, entry.mode)) fail("cannot set the mode of " + path);
    ::close(fd);
  }
  return ok;
}

bool MakeServiceAccount(const std::string& sysusersProgram, std::chrono::milliseconds timeout, std::string& error) {
  // Both the account and its group must be there; if either is missing, the tool is run.
  if (::getpwnam(kSharedGroupName) != nullptr && ::getgrnam(kSharedGroupName) != nullptr) return true;
  // With --inline the tool takes each further argument as a configuration line instead of a file
  // name.
  std::vector<std::string> args{sysusersProgram, "--inline"};
  std::size_t start = 0;
  while (start < kSysusersText.size()) {
    std::size_t end = kSysusersText.find('\n', start);
    // The last line may lack its line break and then ends with the text.
    if (end == std::string_view::npos) end = kSysusersText.size();
    const std::string_view line = kSysusersText.substr(start, end - start);
    if (!line.empty() && line.front() != '#') args.emplace_back(line);
    // For "# c\nu x\n" the first line ends at 3 and is skipped as a comment, "u x" runs from 4 to
    // 7, and a start of 8 ends the loop.
    start = end + 1;
  }
  std::string output;
  // A zero exit status alone is not enough: the group is looked up again, because success promises
  // callers that it exists.
  if (RunToEnd(args, {}, timeout, &output) == 0 && ::getgrnam(kSharedGroupName) != nullptr) return true;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  error = "cannot make the system account " + std::string(kSharedGroupName) + " with " + sysusersProgram +
          (output.empty() ? std::string() : ": " + output);
  return false;
}

}  // namespace korvel::platform::sys
