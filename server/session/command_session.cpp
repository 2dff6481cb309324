// SPDX-License-Identifier: Apache-2.0
#include "server/session/command_session.h"

#include "common/protocol/command_forms.h"
#include "common/protocol/protocol_words.h"
#include "common/protocol/status_code.h"
#include "common/time_text.h"
#include "common/tokens.h"
#include "server/session/server_lock.h"

namespace korvel::server {

namespace protocol = common::protocol;
using common::GetToken;
using common::GetTokenNumber;

namespace {

// Turns one received line into a data call, a reply text and an operation code. Dispatch finds the
// command's rule, Run applies its log and login rules, and the handler parses its arguments, calls
// the data access and prepares the answer. Reply, status and log argument stay in members that
// later lines overwrite, so they must be fetched before the next Dispatch. Some commands go on
// after Dispatch: NewFolderLine and CommitFolderLine take body lines, ApplyUpload and StoreUpload
// finish an item upload. A login sets userId_, which later data calls pass on as the acting user.
constexpr char kBlank = protocol::kWordSeparator;
// Splits the lines that carry names, so a name is not cut at a word separator; argument lists made
// only of numbers are split at kBlank.
constexpr char kField = protocol::kFieldSeparator;

std::string NumberArgument(std::int64_t value) { return " " + std::to_string(value) + " "; }

// A line shorter than the marker simply compares unequal, and text after the marker is ignored.
bool BeginsWithBodyEnd(std::string_view line) { return line.substr(0, protocol::kBodyEnd.size()) == protocol::kBodyEnd; }

// Runs a data call as the command's lock rule says: a write holds ServerLock for the call.
template <typename Call>
int UnderLockRule(const CommandRule& command, Call&& call) {
  // Every other lock rule runs the call unlocked here; such a call may still take ServerLock
  // itself for some of its steps.
  if (command.lock != LockRule::kWrite) return call();
  ServerLockGuard guard(ServerLock());
  return call();
}

}  // namespace

// Only references are kept, so both objects must outlive the session. CClientConnection declares
// its data_ before session_, which destroys the session first.
CCommandSession::CCommandSession(ISessionDataOps& data, SessionEnvironment& environment, ConnectionNumber connection)
    : data_(data), environment_(environment), connection_(connection) {}

// Sets reply_ but not status_, so a caller that wants the status in the log line must store it as
// well.
std::int32_t CCommandSession::SetStatusReply(std::int32_t status) {
  reply_ = std::string(common::StatusReplyToken(status));
  switch (status) {
    case common::kStatusOperationFailed: return kOpFailed;
    case common::kStatusNoPermission: return kOpNoPermission;
    case common::kStatusNotLoggedIn:
    case common::kStatusNoSuchUser: return kOpNotLoggedIn;
    case common::kStatusWrongPassword: return kOpWrongPassword;
    default: return kOpReplyOnly;
  }
}

// Used when a data call or the login check fails. "Not found" is answered with kNoNothing instead
// of the status's own token.
std::int32_t CCommandSession::FailureTail(std::int32_t status) {
  status_ = status;
  data_.LogLastError();
  if (status == common::kStatusNotFound) {
    reply_ = std::string(protocol::kNoNothing);
    return kOpReplyOnly;
  }
  return SetStatusReply(status);
}

// Like FailureTail but without LogLastError, since an empty list is no error. A data call that
// succeeded with no rows arrives here with status 0, which takes the default case of
// SetStatusReply and gives kOpReplyOnly instead of the list's own code.
std::int32_t CCommandSession::ListStatusReply(std::int32_t status) {
  status_ = status;
  if (status == common::kStatusNotFound) {
    reply_ = std::string(protocol::kNoNothing);
    return kOpReplyOnly;
  }
  return SetStatusReply(status);
}

std::int32_t CCommandSession::Dispatch(std::string_view line) {
  // Without these two resets, the id or failure of the previous command would show up in this
  // one's log line.
  logArgument_.clear();
  status_ = common::kStatusSuccess;
  if (const CommandRule* command = FindCommand(protocol::CommandWord(line))) {
    operationCode_ = Run(*command, line);
  } else {
    reply_ = std::string(protocol::kNoNothing);
    operationCode_ = kOpReplyOnly;
  }
  return operationCode_;
}

std::int32_t CCommandSession::Run(const CommandRule& command, std::string_view line) {
  switch (command.log) {
    case LogArgument::kNumber: logArgument_ = NumberArgument(GetTokenNumber(line, 1, kBlank)); break;
    // Takes token 1 only. RunLogin reads the password from token 2 of the same line, so it stays
    // out of the log argument.
    case LogArgument::kUserName: logArgument_ = " " + GetToken(line, 1, kField) + " "; break;
    case LogArgument::kNothing:
    case LogArgument::kNewId: break;  // set when the body or the upload is applied
  }
  // Checked before the handler runs, so a handler whose row says kRequired can rely on userId_
  // being 0 or more.
  switch (command.login) {
    case LoginRule::kRequired:
      // No go-ahead before a login: the frame would have nowhere to go.
      if (!LoggedIn()) return FailureTail(common::kStatusNotLoggedIn);
      break;
    case LoginRule::kNotLoggedIn:
      // One login per connection: a second one is refused like a user who holds a connection.
      if (LoggedIn()) return SetStatusReply(status_ = common::kStatusNotLoggedIn);
      break;
    case LoginRule::kAnyone:
    // These handlers also run without a login; userId_ is then still -1, and a handler that passes
    // it on leaves the decision to the data call.
    case LoginRule::kDataRefuses: break;
  }
  // The row goes along because the handler takes its lock rule and its success code from it.
  return (this->*command.run)(command, line);
}

std::int32_t CCommandSession::RunVersion(const CommandRule& command, std::string_view) {
  reply_ = protocol::FormatVersionReply(environment_.schemaVersion, environment_.serverVersion);
  return command.code;
}

std::int32_t CCommandSession::RunGetServerGUID(const CommandRule& command, std::string_view) {
  std::string guid;
  const int status = UnderLockRule(command, [&] { return data_.GetServerGUID(guid); });
  if (status != 0) return FailureTail(status);
  reply_ = protocol::FormatOkReply(guid);
  return command.code;
}

// The order matters: wait out the throttle, check the password, claim the user, and only then
// record the login in this session.
std::int32_t CCommandSession::RunLogin(const CommandRule& command, std::string_view line) {
  const std::string name = GetToken(line, 1, kField);
  const std::string password = GetToken(line, 2, kField);
  std::int32_t userId = -1;
  LoginThrottle* throttle = environment_.loginThrottle;
  if (throttle != nullptr) {
    // Waits out the failures of the account and the address, before the password is checked.
    const auto wait = throttle->WaitBefore(name, peerAddress_, LoginThrottle::Clock::now());
    // The wait happens without ServerLock, so other connections go on working. If Sleep returns
    // false, the login fails before data_.Login is called.
    if (wait.count() > 0 && !throttle->Sleep(wait)) return FailureTail(common::kStatusOperationFailed);
  }
  // The data access takes ServerLock for its database steps and checks operating-system
  // passwords outside it.
  const int status = UnderLockRule(command, [&] { return data_.Login(name, password, userId); });
  // Only a wrong password or an unknown user counts as a failed attempt; a database failure, for
  // example, changes no count.
  if (throttle != nullptr && (status == common::kStatusWrongPassword || status == common::kStatusNoSuchUser)) {
    const std::string step = throttle->CountFailure(name, peerAddress_, LoginThrottle::Clock::now());
    if (!step.empty() && environment_.writeLog) environment_.writeLog(step);
  } else if (throttle != nullptr && status == common::kStatusSuccess) {
    // Counted as soon as the password is accepted, even if ClaimUser then refuses the login.
    throttle->CountSuccess(name);
  }
  if (status != 0) return FailureTail(status);
  // One connection per user, checked and recorded in one step.
  if (environment_.users == nullptr || !environment_.users->ClaimUser(userId, connection_, environment_.connectionGone)) {
    return SetStatusReply(status_ = common::kStatusNotLoggedIn);
  }
  // Set only after the claim, so a refused login leaves LoggedIn() false and the client may try
  // again on this connection.
  userId_ = userId;
  userName_ = name;
  reply_ = protocol::FormatOkReply({userId, 0});
  return command.code;
}

std::int32_t CCommandSession::RunGetServerTime(const CommandRule& command, std::string_view line) {
  // "0" or no number: the current time; any other number: that many milliseconds later.
  const std::int32_t offset = GetTokenNumber(line, 1, kBlank);
  reply_ = protocol::FormatOkReply(common::MakeTimeStamp(offset));
  return command.code;
}

std::int32_t CCommandSession::RunGetClientOptions(const CommandRule& command, std::string_view) {
  std::array<std::int32_t, 2> values{0, 0};
  const int status = UnderLockRule(command, [&] { return data_.GetClientOptions(userId_, values); });
  if (status != 0) return FailureTail(status);
  reply_ = protocol::FormatOkReply({values[0], values[1]});
  return command.code;
}

std::int32_t CCommandSession::RunGetServerOptions(const CommandRule& command, std::string_view) {
  std::array<std::int32_t, 3> values{0, 0, 0};
  const int status = UnderLockRule(command, [&] { return data_.GetServerOptions(userId_, values); });
  if (status != 0) return FailureTail(status);
  // The reply order differs from the array order: index 0 goes last, so values {5, 6, 7} are sent
  // as 6, 7, 5.
  reply_ = protocol::FormatOkReply({values[1], values[2], values[0]});
  return command.code;
}

std::int32_t CCommandSession::RunGetListUsers(const CommandRule& command, std::string_view) {
  std::vector<UserListRow> list;
  const int status = UnderLockRule(command, [&] { return data_.GetListUsers(list); });
  if (status != 0) return FailureTail(status);
  if (list.empty()) return ListStatusReply(status);
  reply_ = std::string(protocol::kOkList) + "\n";
  for (const UserListRow& row : list) reply_ += protocol::FormatUserLine(row.ID, row.UserName, row.FullName);
  // The user and item lists send a newline after the end mark, while the folder list and the
  // CommitFolders reply do not.
  reply_ += std::string(protocol::kOkListEnd) + "\n";
  return command.code;
}

std::int32_t CCommandSession::RunGetListFolders(const CommandRule& command, std::string_view) {
  ServerFolderMap list;
  const int status = UnderLockRule(command, [&] { return data_.GetListFolders(userId_, list); });
  // Only a database failure fails the list; with another status the folders found are sent.
  if (status == common::kStatusOperationFailed) return FailureTail(status);
  if (list.empty()) return ListStatusReply(status);
  // Keeps a status that came along with a non-empty list, so the log line shows it although the
  // folders are sent.
  status_ = status;
  reply_ = std::string(protocol::kOkList) + "\n";
  for (const auto& [id, row] : list) {
    reply_ += protocol::FormatFolderRecord(row.ID, row.Parent, row.UserID, row.LastItemUpdate, row.FolderType,
                                           row.AccessLevel, row.FolderName);
  }
  reply_ += protocol::kOkListEnd;
  return command.code;
}

std::int32_t CCommandSession::RunSetCurrentFolder(const CommandRule& command, std::string_view line) {
  // Stored without a data call; RunGetListItems passes it on together with the user. It stays at
  // -1 until the client sets a folder.
  currentFolder_ = GetTokenNumber(line, 1, kBlank);
  reply_ = std::string(protocol::kOkDone);
  return command.code;
}

std::int32_t CCommandSession::RunGetListItems(const CommandRule& command, std::string_view) {
  std::vector<ItemListRow> list;
  const int status = UnderLockRule(command, [&] { return data_.GetListItems(userId_, currentFolder_, list); });
  if (status != 0) return FailureTail(status);
  if (list.empty()) return ListStatusReply(status);
  reply_ = std::string(protocol::kOkList) + "\n";
  for (const ItemListRow& row : list) reply_ += protocol::FormatIdStampLine(row.ID, row.LastItemUpdate);
  reply_ += std::string(protocol::kOkListEnd) + "\n";
  return command.code;
}

std::int32_t CCommandSession::RunGetItem(const CommandRule& command, std::string_view line) {
  const std::int32_t itemId = GetTokenNumber(line, 1, kBlank);
  // Drops the source and frame of an earlier item, so that OpenItem starts with an empty frame.
  ReleaseItem();
  int status = UnderLockRule(command, [&] { return data_.OpenItem(userId_, itemId, frame_, itemData_); });
  // A zero status is not enough: there must be a data source, and the frame must accept its size.
  // Otherwise the item counts as failed before any of it is sent.
  if (status == 0 && (!itemData_ || !frame_.SetStreamedDataLength(itemData_->Size()))) {
    status = common::kStatusOperationFailed;
  }
  if (status != 0) {
    // OpenItem may have filled the frame or the source in part, so both are emptied again.
    ReleaseItem();
    status_ = status;
    data_.LogLastError();
    // Neither outcome writes reply_: an item found is answered from frame_, and a failure is told
    // by this code alone.
    return kOpGetItemFailed;
  }
  return command.code;
}

std::int32_t CCommandSession::RunNewItem(const CommandRule& command, std::string_view) {
  // Makes no data call yet; the item is stored when the received upload reaches ApplyUpload or
  // StoreUpload.
  reply_ = std::string(protocol::kOkGoAhead);
  return command.code;
}

std::int32_t CCommandSession::RunUpdateItem(const CommandRule& command, std::string_view line) {
  // Kept for the upload that follows the go-ahead. RunNewItem leaves it unchanged, so ItemID() has
  // a meaning only for an update.
  itemId_ = GetTokenNumber(line, 1, kBlank);
  reply_ = std::string(protocol::kOkGoAhead);
  return command.code;
}

std::int32_t CCommandSession::RunDeleteItem(const CommandRule& command, std::string_view line) {
  const std::int32_t itemId = GetTokenNumber(line, 1, kBlank);
  const int status = UnderLockRule(command, [&] { return data_.DeleteItem(userId_, itemId); });
  if (status != 0) return FailureTail(status);
  reply_ = std::string(protocol::kOkDone) + "\n";
  return command.code;
}

std::int32_t CCommandSession::RunNewFolder(const CommandRule& command, std::string_view) {
  // Clears what an earlier body may have left, since NewFolderLine keeps the first value of a
  // field. The reply is prepared when the body ends.
  folderFields_.clear();
  folderRequest_ = FolderRequest{};
  bodyLines_ = 0;
  return command.code;
}

std::int32_t CCommandSession::RunDeleteFolder(const CommandRule& command, std::string_view line) {
  const std::int32_t folderId = GetTokenNumber(line, 1, kBlank);
  const int status = UnderLockRule(command, [&] { return data_.DeleteFolder(userId_, folderId); });
  if (status != 0) return FailureTail(status);
  reply_ = std::string(protocol::kOkDone);
  return command.code;
}

std::int32_t CCommandSession::RunGetFolderAccess(const CommandRule& command, std::string_view line) {
  const std::int32_t folderId = GetTokenNumber(line, 1, kBlank);
  // The user whose access is asked about; the member userId_ is the one who asks.
  const std::int32_t userId = GetTokenNumber(line, 2, kBlank);
  std::int32_t level = -1;
  const int status =
      UnderLockRule(command, [&] { return data_.ResolveFolderAccess(userId_, folderId, userId, level); });
  if (status != 0) return FailureTail(status);
  reply_ = protocol::FormatOkReply({level});
  return command.code;
}

std::int32_t CCommandSession::RunSetFolderAccess(const CommandRule& command, std::string_view line) {
  const std::int32_t folderId = GetTokenNumber(line, 1, kBlank);
  const std::int32_t userId = GetTokenNumber(line, 2, kBlank);
  const std::int32_t level = GetTokenNumber(line, 3, kBlank);
  const int status =
      UnderLockRule(command, [&] { return data_.SetFolderAccessFromClient(userId_, folderId, userId, level); });
  if (status != 0) return FailureTail(status);
  reply_ = std::string(protocol::kOkDone);
  return command.code;
}

std::int32_t CCommandSession::RunCommitFolders(const CommandRule& command, std::string_view) {
  commitResult_.clear();
  commitEntry_ = CommitFolderEntry{};
  bodyLines_ = 0;
  return command.code;
}

std::string CCommandSession::GetCommitReply() {
  // Meant for one call per body: the lines are emptied here, so a second call would answer
  // kOkDone.
  if (!commitResult_.empty()) {
    reply_ = std::string(protocol::kOkList) + "\n" + commitResult_ + std::string(protocol::kOkListEnd);
    commitResult_.clear();
  } else {
    reply_ = std::string(protocol::kOkDone);
  }
  return reply_;
}

int CCommandSession::NewFolderLine(std::string_view line) {
  if (!BeginsWithBodyEnd(line)) {
    // With "|" as the separator, "A|B|C" gives the field A with the value B, and C is dropped. A
    // line without a separator becomes a field name with an empty value.
    const std::size_t split = line.find(kField);
    const std::string name(line.substr(0, split));
    std::string value;
    if (split != std::string_view::npos) {
      const std::string_view rest = line.substr(split + 1);
      value = std::string(rest.substr(0, rest.find(kField)));
    }
    folderFields_.emplace(name, std::move(value));  // a field received twice keeps its first value
    ++bodyLines_;
    return 1;
  }
  // A field the client left out reads as empty text and is not refused here; number() then parses
  // that empty text.
  const auto text = [&](std::string_view field) {
    const auto found = folderFields_.find(std::string(field));
    return found == folderFields_.end() ? std::string() : found->second;
  };
  const auto number = [&](std::string_view field) { return common::ParseLeadingNumber(text(field)); };
  folderRequest_ = FolderRequest{};
  folderRequest_.FolderName = text(protocol::kFieldFolderName);
  folderRequest_.ParentID = number(protocol::kFieldParentID);
  folderRequest_.Owner = number(protocol::kFieldOwner);
  folderRequest_.FolderType = number(protocol::kFieldFolderType);
  folderRequest_.FolderTypeEx = number(protocol::kFieldFolderTypeEx);
  folderRequest_.Description = text(protocol::kFieldDescription);
  folderRequest_.SystemFolder = number(protocol::kFieldSystemFolder);
  folderFields_.clear();
  // A body line brings no command row, so the lock rule is looked up by code. The result is
  // dereferenced unchecked, so the table must keep a row for kOpNewFolder.
  const int status =
      UnderLockRule(*CommandOfCode(kOpNewFolder), [&] { return data_.NewFolder(userId_, folderRequest_); });
  status_ = status;
  if (status == common::kStatusSuccess) {
    // The ID and TimeStamp were filled in by the data call, not by the client's fields.
    logArgument_ = NumberArgument(folderRequest_.ID);
    reply_ = protocol::FormatOkReply(std::to_string(folderRequest_.ID) + " " + folderRequest_.TimeStamp) + "\n";
  } else if (status == common::kStatusOperationFailed) {
    data_.LogLastError();
    reply_ = std::string(protocol::kNoFailed);
  } else {
    // The returned operation code is dropped, because Dispatch already returned the one for this
    // command; only the reply text is needed.
    SetStatusReply(status);
  }
  folderRequest_ = FolderRequest{};
  // Ends the body after success and failure alike; the outcome is in status_ and reply_.
  return 0;
}

// Each line is applied as it arrives, not gathered until the end. If the body is cut off,
// AbandonBody drops the gathered result lines but does not undo the data calls already made.
int CCommandSession::CommitFolderLine(std::string_view line) {
  if (BeginsWithBodyEnd(line)) {
    logArgument_.clear();
    // The body as a whole is logged as a success even when single lines failed; their statuses are
    // not kept.
    status_ = common::kStatusSuccess;
    return 0;
  }
  ++bodyLines_;
  commitEntry_ = CommitFolderEntry{};
  // Body lines have no command word, so the fields start at token 0.
  commitEntry_.FolderID = GetTokenNumber(line, 0, kField);
  commitEntry_.ParentID = GetTokenNumber(line, 1, kField);
  commitEntry_.Name = GetToken(line, 2, kField);
  const int status =
      UnderLockRule(*CommandOfCode(kOpCommitFolders), [&] { return data_.CommitFolders(userId_, commitEntry_); });
  // A failed line is logged and left out of the reply, and the following lines are still taken.
  if (status == common::kStatusOperationFailed) data_.LogLastError();
  // The client gets a line back only for a folder with a time stamp and a positive id.
  if (status == common::kStatusSuccess && !commitEntry_.TimeStamp.empty() && commitEntry_.FolderID > 0) {
    commitResult_ += protocol::FormatIdStampLine(commitEntry_.FolderID, commitEntry_.TimeStamp);
  }
  commitEntry_ = CommitFolderEntry{};
  return 1;
}

void CCommandSession::AbandonBody() {
  folderFields_.clear();
  folderRequest_ = FolderRequest{};
  commitEntry_ = CommitFolderEntry{};
  commitResult_.clear();
  bodyLines_ = 0;
}

std::uint32_t CCommandSession::PrepareItemFrame() {
  // The steps build on each other: the header text is set, then turned into bytes, and then the
  // total is taken. RunGetItem must have succeeded before, as it sets the length of the data.
  frame_.SetHeaderText(frame_.FormatDownloadHeader());
  frame_.TextToBytes();
  return frame_.TotalLength();
}

void CCommandSession::ReleaseItem() {
  // Does no harm when no item is open. A pointer taken from ItemData() is invalid afterwards.
  itemData_.reset();
  frame_.Reset();
}

int CCommandSession::ApplyUpload(std::int32_t itemId, std::size_t length, const std::uint8_t* bytes, int kind) {
  return FinishUpload(itemId, kind, [&](std::int32_t& id, std::string& stamp) {
    return data_.ApplyItemUpload(id, stamp, userId_, bytes, length, kind);
  });
}

int CCommandSession::StoreUpload(std::int32_t itemId, const UploadFields& fields, ItemDataSource& data, int kind) {
  // Differs from ApplyUpload only in the data call; lock rule, log argument and reply come from
  // FinishUpload.
  return FinishUpload(itemId, kind, [&](std::int32_t& id, std::string& stamp) {
    return data_.StoreItemUpload(id, stamp, userId_, fields, data, kind);
  });
}

void CCommandSession::RefuseUpload(int status, const std::string& reason) {
  // No data call was made, so the given reason is logged here instead of a last error of the data
  // access.
  if (environment_.writeLog) environment_.writeLog(reason);
  status_ = status;
  reply_ = std::string(common::UploadStatusToken(status));
}

template <typename Store>
int CCommandSession::FinishUpload(std::int32_t itemId, int kind, Store&& store) {
  // A copy that store() receives by reference, so the id it leaves there, such as that of a new
  // item, goes into the log and the reply.
  std::int32_t id = itemId;
  std::string stamp;
  // The data access writes an item file before it takes ServerLock.
  const int status = UnderLockRule(*CommandOfCode(kind == kUploadNew ? kOpNewItem : kOpUpdateItem),
                                   [&] { return store(id, stamp); });
  if (status != common::kStatusSuccess) data_.LogLastError();
  status_ = status;
  if (status == common::kStatusSuccess) {
    logArgument_ = NumberArgument(id);
    reply_ = protocol::FormatOkReply(std::to_string(id) + " " + stamp);
  } else {
    reply_ = std::string(common::UploadStatusToken(status));
  }
  // This is the data status, not an operation code.
  return status;
}

std::string CCommandSession::GetCommandName(std::int32_t operationCode) const {
  const CommandRule* command = CommandOfCode(operationCode);
  // Reached for codes without a row, such as kOpGetItemFailed and the status codes.
  if (command == nullptr) return "Nothing ";
  return std::string(command->word) + " ";
}

std::string CCommandSession::GetErrorText(std::int32_t status) const {
  return common::StatusLogText(status, socketErrorText_);
}

std::string CCommandSession::GetResultText() const {
  // The argument appears only on success: id 42 gives " 42  Success". A failure shows the status
  // text without it.
  if (status_ == common::kStatusSuccess) return logArgument_ + " Success";
  return GetErrorText(status_);
}

}  // namespace korvel::server
