// SPDX-License-Identifier: Apache-2.0
#include "addin/server_connection.h"

#include <glog/logging.h>

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "addin/wire_text.h"
#include "common/protocol/command_forms.h"
#include "common/protocol/line_codec.h"
#include "common/protocol/protocol_words.h"
#include "common/protocol/status_code.h"
#include "common/sql_text.h"
#include "common/tokens.h"
#include "platform/base/local_address.h"
#include "platform/base/name_compare.h"
#include "platform/net/listener.h"

namespace korvel::addin {
namespace {

namespace net = platform::net;
namespace protocol = common::protocol;
using common::kStatusNoFrameHead;
using common::kStatusNotFound;
using common::kStatusOperationFailed;
using common::kStatusSocketFailure;
using common::kStatusSuccess;

// The result of GetItem when the frame object is missing or an upload frame cannot be built.
constexpr int kStatusNoFrame = common::kStatusNotFound;
// The raw value the server writes in place of a frame for an item it cannot read.
constexpr std::uint8_t kItemRefusal[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// CR and LF bytes of leftover empty lines skipped before a frame, at most.
constexpr std::size_t kMaxLineEndsBeforeFrame = 8;

// GetLastErrorText gives this fixed sentence for every TLS failure; the detailed description of a
// failed Connect goes to the log only.
constexpr std::string_view kTlsFailureText = "Failed to connect to SSL Korvel server";

}  // namespace

CServerConnection::CServerConnection(ServerConnectionOptions options) : options_(std::move(options)) {}

// Closing takes streamMutex_, a member of this object, so a thread that may still call Interrupt
// has to be done with the object before it is destroyed.
CServerConnection::~CServerConnection() { Disconnect(); }

// The comparison uses the trimmed text, but an address that is not replaced goes back exactly as
// it came, spaces included. When the machine's own address cannot be found, the loopback address
// is kept, so the connection can still be tried.
std::string CServerConnection::ResolveServerAddress(const std::string& serverAddress) {
  const std::string trimmed = common::TrimWhiteSpace(serverAddress);
  if (!platform::base::NamesEqual(trimmed, "localhost") && trimmed != "127.0.0.1") return serverAddress;
  const std::string own = platform::base::GetLocalAddress();
  return own.empty() ? serverAddress : own;
}

// Opens the stream, then proves the peer by one version exchange; connected_ is set only after
// that reply was parsed. Every failure on the way records lastError_ and leaves stream_ null, so a
// later Connect starts afresh instead of taking the "already connected" branch.
int CServerConnection::Connect(const std::string& serverAddress, int port, std::chrono::milliseconds timeout) {
  if (stream_ != nullptr) {
    CloseStream();
    return 0;
  }
  // Cleared so that the version check below can tell whether Exchange recorded a cause of its own.
  // Commands do not clear it, so after a successful command it may still hold an older error.
  lastError_ = {};
  if (interrupted_) {
    lastError_ = net::MakeSocketError(net::NetErrorKind::kConnectionGone, 0, "the connection was stopped");
    lastResult_ = kStatusSocketFailure;
    return 0;
  }
  // The check has to come before the cast to 16 bits further down, which would turn 65537 into
  // port 1 without notice.
  if (port < 1 || port > 65535) {
    lastError_ =
        net::MakeSocketError(net::NetErrorKind::kAddress, 0, "port " + std::to_string(port) + " is out of range");
    lastResult_ = kStatusSocketFailure;
    return 0;
  }
  const std::string host = options_.replaceLoopbackAddress ? ResolveServerAddress(serverAddress) : serverAddress;
  // Works on a copy: the server name filled in below belongs to this connect only. Stored in
  // options_, it would still be set at the next Connect and would be checked against another
  // server's certificate.
  net::TlsClientSettings tls = options_.tls;
  // Without a CA file or a pinned fingerprint the system's CAs decide, and then the
  // certificate must also name the server the user asked for.
  if (tls.caFile.empty() && tls.pinnedSha256.empty() && tls.serverName.empty()) {
    // Taken from the address the user typed and not from host, which may by now be this machine's
    // own address in place of "localhost".
    tls.serverName = common::TrimWhiteSpace(serverAddress);
  }
  net::SocketError error;
  auto stream = net::Connect(host, static_cast<std::uint16_t>(port), timeout, options_.useTls ? &tls : nullptr, error);
  {
    // Works together with Interrupt, which sets its flag before it takes this lock. Either
    // Interrupt gets the lock after the stream is stored and shuts it down itself, or it was
    // earlier and the flag is seen here. Storing the stream and testing the flag under separate
    // locks would open a gap between the two.
    std::lock_guard lock(streamMutex_);
    stream_ = std::move(stream);
    // An interrupt that came while connecting ends the new connection's first wait.
    if (stream_ != nullptr && interrupted_) stream_->shutdown();
  }
  if (stream_ == nullptr) {
    lastError_ = error;
    lastResult_ = kStatusSocketFailure;
    LOG(WARNING) << "Connect to " << host << ":" << port << " failed: " << net::GetSocketErrorDescription(error);
    return 0;
  }
  // The caller's timeout covers only the connecting; from here on each read and write, the version
  // exchange included, waits by replyTimeout.
  stream_->setReadTimeout(options_.replyTimeout);
  stream_->setWriteTimeout(options_.replyTimeout);
  std::string line;
  const int status = Exchange(protocol::kVersion, {ReplyForm::kVersion}, false, line);
  // Any status other than kReplyToParse fails the connect, even 0: a "NO\x02" refusal counts as
  // success for a plain command, but it carries no version.
  if (status != kReplyToParse || parser_.ParseListReply(line) != kStatusSuccess) {
    // Only fills a gap: a send, receive or protocol error has already stored its more exact cause,
    // while a refusal or an unparsable version line leaves lastError_ empty.
    if (stream_ != nullptr && lastError_.ok()) {
      lastError_ = net::MakeSocketError(net::NetErrorKind::kOther, 0, "the server did not send its version");
    }
    CloseStream();
    lastResult_ = kStatusSocketFailure;
    return 0;
  }
  connected_ = true;
  return 1;
}

void CServerConnection::Disconnect() { CloseStream(); }

// The pointer is moved out under the lock and the stream closed after it. Interrupt then finds
// either a live stream or null, never one being destroyed, and does not have to wait for the
// close. Calling this without a stream is harmless, and several error paths rely on that. The user
// ID and login value of the last login stay as they are.
void CServerConnection::CloseStream() {
  std::unique_ptr<net::Stream> closing;
  {
    std::lock_guard lock(streamMutex_);
    closing = std::move(stream_);
  }
  if (closing != nullptr) closing->close();
  connected_ = false;
}

// Only shuts the stream down and leaves stream_ in place, because the owner's thread may be inside
// a read on that very object. The owner's call then fails and closes the stream on its own thread.
// Nothing resets the flag, so an interrupted object cannot be connected again.
void CServerConnection::Interrupt() {
  interrupted_ = true;
  std::lock_guard lock(streamMutex_);
  if (stream_ != nullptr) stream_->shutdown();
}

void CServerConnection::GetServerVersion(std::string& schemaVersion, std::string& serverVersion) const {
  schemaVersion = parser_.GetSchemaVersion();
  serverVersion = parser_.GetServerVersion();
}

// Describes connection and protocol errors only. A refusal by the server is told by the status
// code and does not change lastError_, so the text is of use after a result of 103 or a failed
// Connect.
std::string CServerConnection::GetLastErrorText() const {
  if (lastError_.kind == net::NetErrorKind::kTlsFailure) return std::string(kTlsFailureText);
  return net::GetSocketErrorDescription(lastError_);
}

// Public commands return through here so that GetLastResult agrees with what the caller got. The
// private helpers return plain statuses and leave the recording to their caller.
int CServerConnection::Finish(int status) {
  lastResult_ = status;
  return status;
}

bool CServerConnection::SendRequest(std::string_view text) {
  if (stream_ == nullptr) {
    lastError_ = net::MakeSocketError(net::NetErrorKind::kConnectionGone, 0, "not connected to the server");
    return false;
  }
  if (common::SendLine(*stream_, text)) return true;
  // The error is copied before CloseStream, which destroys the stream that holds it. ReadReplyLine
  // keeps the same order.
  lastError_ = stream_->lastError();
  CloseStream();
  return false;
}

// Whatever fails here also closes the connection, since the rest of a broken or overlong line
// would otherwise be read as the answer to the next command. Callers must not touch stream_ after
// a false result: it is null then.
bool CServerConnection::ReadReplyLine(std::string& line) {
  if (stream_ == nullptr) {
    lastError_ = net::MakeSocketError(net::NetErrorKind::kConnectionGone, 0, "not connected to the server");
    return false;
  }
  switch (common::ReceiveLine(*stream_, line)) {
    case common::ReceiveStatus::kLine:
      return true;
    case common::ReceiveStatus::kTooLong:
      lastError_ = net::MakeSocketError(net::NetErrorKind::kOther, 0, "the server sent an overlong line");
      break;
    case common::ReceiveStatus::kOverflow:
    case common::ReceiveStatus::kFailed:
      lastError_ = stream_->lastError();
      break;
  }
  CloseStream();
  return false;
}

// For replies that were received whole but make no sense for the command. The stream may hold more
// of the same, so it is given up, and the caller can return the 103 directly.
int CServerConnection::ProtocolError(std::string_view what) {
  LOG(WARNING) << "Server reply does not fit its command: " << what;
  lastError_ =
      net::MakeSocketError(net::NetErrorKind::kOther, 0, "unexpected reply from the server: " + std::string(what));
  CloseStream();
  return kStatusSocketFailure;
}

// Turns a refusal line into a status and normally keeps the connection open, because a refusal is
// a complete answer. With needsValue, a "NO\x02" line gives 101 instead of 0, so GetServerGUID,
// for example, cannot report success with guid unset.
int CServerConnection::RefusalStatus(std::string_view line, bool needsValue) {
  const int status = parser_.StatusFromText(line);
  // The server closes the connection after refusing an upload frame.
  if (status == common::kStatusFrameRejected) CloseStream();
  // "NO\x02" is success with nothing for lists and plain commands; a command whose answer is
  // a value got no value, and must not report success.
  if (needsValue && status == kStatusSuccess) return kStatusNotFound;
  return status;
}

// The common first half of the line commands. The result is kReplyToParse (-1), which lies outside
// the protocol's codes, when line is left for the caller to parse; any other value is final and
// can be passed to Finish. The expected forms are tested before the refusal, so a caller that
// lists a form always gets it.
int CServerConnection::Exchange(std::string_view request, std::initializer_list<ReplyForm> expected, bool needsValue,
                                std::string& line) {
  if (!SendRequest(request)) return kStatusSocketFailure;
  if (!ReadReplyLine(line)) return kStatusSocketFailure;
  const ReplyForm form = ClassifyReply(line);
  if (std::find(expected.begin(), expected.end(), form) != expected.end()) return kReplyToParse;
  if (form == ReplyForm::kRefusal) return RefusalStatus(line, needsValue);
  // The server's text goes through CleanWireName with a limit of 64 before it reaches the log and
  // the error text, so a long or odd reply is not copied there as it came.
  return ProtocolError(std::string(protocol::CommandWord(request)) + " answered by \"" + CleanWireName(line, 64) +
                       "\"");
}

// The pattern of the value commands: the output argument is assigned only once the parser has
// accepted the reply, so after a failure the caller's variable still holds its old value.
int CServerConnection::GetServerGUID(std::string& guid) {
  std::string line;
  int status = Exchange(protocol::kGetServerGUID, {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  status = parser_.ParseValueReply(line, true);
  if (status == kStatusSuccess) guid = line;
  return Finish(status);
}

int CServerConnection::Login(const std::string& userName, const std::string& password) {
  // The password is refused instead of cleaned as the user name is: a changed password would be a
  // different one, and the login would fail with a misleading reason.
  if (HasControlCharacter(password)) {
    LOG(WARNING) << "Login: the password holds a control character and is not sent";
    return Finish(kStatusOperationFailed);
  }
  // Room is reserved for the longer of the password and the word that stands for an empty one: an
  // empty password counts as the 4 bytes of "NULL", not as 0.
  const std::size_t passwordBytes = std::max(password.size(), protocol::kEmptyPassword.size());
  const std::size_t fixedBytes = protocol::kLogin.size() + 2 + passwordBytes;
  // Equality is refused too, since it would leave no byte for the user name; passing this test
  // also keeps the subtraction below from wrapping round.
  if (fixedBytes >= common::kMaxLineBytes) {
    LOG(WARNING) << "Login: the password is too long to be sent";
    return Finish(kStatusOperationFailed);
  }
  const std::string name = CleanWireName(userName, common::kMaxLineBytes - fixedBytes);
  std::string line;
  int status = Exchange(protocol::FormatLoginCommand(name, password), {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  // The reply is parsed into locals, so a refused or unreadable login leaves the values of the
  // last accepted one in place.
  std::int32_t userId = -1;
  std::int32_t value = 0;
  status = parser_.ParseLoginReply(line, userId, value);
  if (status == kStatusSuccess) {
    userId_ = userId;
    loginValue_ = value;
  }
  return Finish(status);
}

int CServerConnection::GetServerTime(std::string& stamp, int offsetMs) {
  std::string line;
  int status =
      Exchange(protocol::FormatCommand(protocol::kGetServerTime, {offsetMs}), {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  status = parser_.ParseValueReply(line, true);
  if (status == kStatusSuccess) stamp = line;
  return Finish(status);
}

int CServerConnection::GetClientOptions(std::array<std::int32_t, 2>& values) {
  std::string line;
  const int status = Exchange(protocol::kGetClientOptions, {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  return Finish(parser_.ParseClientOptions(line, values));
}

int CServerConnection::GetServerOptions(std::array<std::int32_t, 3>& values) {
  std::string line;
  const int status = Exchange(protocol::kGetServerOptions, {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  return Finish(parser_.ParseServerOptions(line, values));
}

// Hands each line to take until it answers kLineEnd; all its other results, skipped lines
// included, just go on. Both limits bound what an endless list can cost. With maxListLines 3, two
// records and the end line pass, but a third record uses up the count and the list fails. With
// maxListBytes 100, two lines of 48 bytes count 50 each and pass, and any further line fails, the
// end line too.
int CServerConnection::ReadListLines(const std::function<int(const std::string&)>& take) {
  std::string line;
  std::size_t bytes = 0;
  for (std::size_t count = 0; count < options_.maxListLines; ++count) {
    if (!ReadReplyLine(line)) return kStatusSocketFailure;
    bytes += line.size() + 2;
    if (bytes > options_.maxListBytes) {
      return ProtocolError("a list of more than " + std::to_string(options_.maxListBytes) + " bytes");
    }
    if (take(line) == kLineEnd) return kStatusSuccess;
  }
  return ProtocolError("a list of more than " + std::to_string(options_.maxListLines) + " lines");
}

int CServerConnection::ReadUserList(std::vector<UserListEntry>& users) {
  return ReadListLines([&](const std::string& line) {
    UserListEntry entry;
    const int result = parser_.ParseUserLine(line, entry);
    if (result == kLineRecord) users.push_back(std::move(entry));
    return result;
  });
}

int CServerConnection::ReadFolderList(std::vector<ServerFolderRecord>& folders) {
  // A folder record is spread over several lines and the parser keeps the unfinished one between
  // calls. Without the reset, a list that broke off in the middle of a record would mix its lines
  // into the first folder of this one.
  parser_.ResetFolderRecord();
  return ReadListLines([&](const std::string& line) {
    ServerFolderRecord record;
    const int result = parser_.ParseFolderRecord(line, record);
    // Results for the lines inside a record are passed on without storing anything; only the line
    // that completes a record yields a folder.
    if (result == kRecordComplete) folders.push_back(std::move(record));
    return result;
  });
}

int CServerConnection::ReadItemList(std::vector<RemoteItemRecord>& items) {
  return ReadListLines([&](const std::string& line) {
    RemoteItemRecord record;
    const int result = parser_.ParseItemLine(line, record);
    if (result == kLineRecord) items.push_back(std::move(record));
    return result;
  });
}

// Shared frame of the three list commands; read is the member that takes the lines after the
// opening one. The list is cleared at the start, which also makes the "NO\x02" answer an empty
// list with status 0, and cleared again on failure, so a caller never takes a partly read list for
// the whole one and, say, treats the absent entries as deleted.
template <typename Record>
int CServerConnection::GetList(std::string_view word, std::vector<Record>& list,
                               int (CServerConnection::*read)(std::vector<Record>&)) {
  list.clear();
  std::string line;
  int status = Exchange(word, {ReplyForm::kListOpen}, false, line);
  if (status == kReplyToParse) status = (this->*read)(list);
  if (status != kStatusSuccess) list.clear();
  return Finish(status);
}

int CServerConnection::GetListUsers(std::vector<UserListEntry>& users) {
  return GetList(protocol::kGetListUsers, users, &CServerConnection::ReadUserList);
}

int CServerConnection::GetListFolders(std::vector<ServerFolderRecord>& folders) {
  return GetList(protocol::kGetListFolders, folders, &CServerConnection::ReadFolderList);
}

int CServerConnection::GetListItems(std::vector<RemoteItemRecord>& items) {
  return GetList(protocol::kGetListItems, items, &CServerConnection::ReadItemList);
}

// For commands that answer only with done or a refusal. needsValue is false, so a "NO\x02" refusal
// counts as success here, unlike in the commands that fetch a value.
int CServerConnection::ReadStatusReply(std::string_view request) {
  std::string line;
  const int status = Exchange(request, {ReplyForm::kDone}, false, line);
  if (status != kReplyToParse) return Finish(status);
  return Finish(parser_.ParseValueReply(line, false));
}

int CServerConnection::GetFolderAccess(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  std::string line;
  int status = Exchange(protocol::FormatCommand(protocol::kGetFolderAccess, {folderId, userId}), {ReplyForm::kValues},
                        true, line);
  if (status != kReplyToParse) return Finish(status);
  status = parser_.ParseValueReply(line, true);
  if (status == kStatusSuccess) level = common::ParseLeadingNumber(line);
  return Finish(status);
}

int CServerConnection::SetFolderAccess(std::int32_t folderId, std::int32_t userId, std::int32_t level) {
  return ReadStatusReply(protocol::FormatCommand(protocol::kSetFolderAccess, {folderId, userId, level}));
}

int CServerConnection::DeleteFolder(std::int32_t folderId) {
  return ReadStatusReply(protocol::FormatCommand(protocol::kDeleteFolder, {folderId}));
}

int CServerConnection::DeleteItem(std::int32_t itemId) {
  return ReadStatusReply(protocol::FormatCommand(protocol::kDeleteItem, {itemId}));
}

int CServerConnection::SetCurrentFolder(std::int32_t folderId) {
  return ReadStatusReply(protocol::FormatCommand(protocol::kSetCurrentFolder, {folderId}));
}

int CServerConnection::NewFolder(std::int32_t& id, OleDate& stamp, const NewFolderRequest& request) {
  std::string line;
  const int status =
      Exchange(protocol::FormatNewFolderCommand(MakeNewFolderBody(request)), {ReplyForm::kValues}, true, line);
  if (status != kReplyToParse) return Finish(status);
  return Finish(parser_.ParseNewFolderReply(line, id, stamp));
}

// Sends all folders in one command and matches the answers by folder ID. Result is only ever set
// to 1 here and never cleared, so the caller must preset it to tell answered entries from the
// others.
int CServerConnection::CommitFolders(std::vector<CommitEntry>& entries) {
  if (entries.empty()) return Finish(kStatusSuccess);
  std::vector<protocol::CommitLine> lines;
  lines.reserve(entries.size());
  for (const CommitEntry& entry : entries) {
    protocol::CommitLine commit;
    commit.folderId = entry.ID;
    commit.parentId = entry.ParentID;
    // The name gets what the two numbers and 2 more bytes leave of a line: for ID 12 and ParentID
    // 7 that is 2 + 1 + 2 = 5 bytes, so the limit is kMaxLineBytes - 5.
    const std::size_t fixedBytes = std::to_string(entry.ID).size() + std::to_string(entry.ParentID).size() + 2;
    commit.name = CleanWireName(entry.FolderName, common::kMaxLineBytes - fixedBytes);
    lines.push_back(std::move(commit));
  }
  std::string line;
  const int status =
      Exchange(protocol::FormatCommitFoldersCommand(lines), {ReplyForm::kListOpen, ReplyForm::kDone}, false, line);
  if (status != kReplyToParse) return Finish(status);
  // A plain done has no result lines after it. Reading on would wait for lines that do not come,
  // so the entries are returned untouched with status 0.
  if (ClassifyReply(line) == ReplyForm::kDone) return Finish(kStatusSuccess);
  return Finish(ReadCommitResults(entries));
}

int CServerConnection::ReadCommitResults(std::vector<CommitEntry>& entries) {
  // The answers are gathered first and applied only after the end line arrived, so a list that
  // breaks off marks no entry as committed. The order of the server's lines does not matter.
  std::map<std::int32_t, std::string> stamps;
  const int status = ReadListLines([&](const std::string& line) {
    if (line == protocol::kOkListEnd) return kLineEnd;
    const std::vector<std::string> words = SplitText(line, protocol::kWordSeparator);
    if (words.size() < 2) {
      LOG(WARNING) << "CommitFolders: result line without folder ID and time stamp skipped";
      return kLineSkipped;
    }
    // If the server names a folder twice, the first stamp stays: after "5" with stamp A, a second
    // "5" with stamp B changes nothing.
    stamps.try_emplace(common::ParseLeadingNumber(words[0]), words[1]);
    return kLineRecord;
  });
  if (status != kStatusSuccess) return status;
  for (CommitEntry& entry : entries) {
    const auto found = stamps.find(entry.ID);
    if (found == stamps.end()) continue;
    ParseTimeStamp(found->second, entry.TimeStamp);
    entry.Result = 1;
  }
  return kStatusSuccess;
}

int CServerConnection::GetItem(std::int32_t itemId, CFramePacket* frame) {
  if (frame == nullptr) return Finish(kStatusNoFrame);
  // Exchange cannot be used here: the answer is a binary frame and not a text line, so
  // ReadItemFrame takes the bytes straight from the stream.
  if (!SendRequest(protocol::FormatCommand(protocol::kGetItem, {itemId}))) return Finish(kStatusSocketFailure);
  return Finish(ReadItemFrame(itemId, *frame));
}

// Reads the head in small steps, works out the frame's length from it, then reads exactly the
// rest. The caller must have a live stream, as GetItem has after a successful send. Two failures
// keep the connection, because the answer was consumed whole: the four-byte refusal and a frame
// whose data is damaged.
int CServerConnection::ReadItemFrame(std::int32_t itemId, CFramePacket& frame) {
  // Whatever went wrong below leaves the stream at an unknown place: close it.
  const auto fail = [&](int status, std::string_view what) {
    LOG(WARNING) << "GetItem " << itemId << ": " << what;
    // The stream's own error is preferred as the real cause; what serves when the bytes arrived
    // but made no sense. Both are read before CloseStream destroys the stream.
    lastError_ = stream_->lastError().ok() ? net::MakeSocketError(net::NetErrorKind::kOther, 0, std::string(what))
                                           : stream_->lastError();
    CloseStream();
    return status;
  };
  std::uint8_t head[common::kFrameHeadSize] = {};
  // A reply that ended with a line end of its own (as list ends do) leaves an empty line in
  // the stream; its CR and LF bytes come before the frame and are no part of it.
  std::size_t skipped = 0;
  do {
    if (stream_->readExact(head, 1) < 1) return fail(kStatusNoFrameHead, "no frame head");
  } while ((head[0] == '\r' || head[0] == '\n') && ++skipped < kMaxLineEndsBeforeFrame);
  // The first four bytes may be the server's refusal for an item it cannot read; it sends
  // nothing after them, so they are recognised without waiting for a fifth byte.
  if (stream_->readExact(head + 1, 3) < 3) return fail(kStatusNoFrameHead, "no frame head");
  if (std::equal(head, head + 4, kItemRefusal)) {
    LOG(WARNING) << "GetItem " << itemId << ": the server cannot read the item";
    return kStatusNoFrameHead;
  }
  if (stream_->readExact(head + 4, 1) < 1) return fail(kStatusNoFrameHead, "no frame head");
  const int marker = common::FindFrameMarker(head);
  // The marker's index is also the number of head bytes still to come: with the marker at index 2,
  // two more bytes are read into extra, and at index 0 none. The length can be put together only
  // after that.
  if (marker < 0) return fail(kStatusSocketFailure, "no frame marker");
  std::uint8_t extra[common::kFrameHeadSize] = {};
  const auto extraBytes = static_cast<std::size_t>(marker);
  if (extraBytes > 0 && stream_->readExact(extra, extraBytes) < extraBytes) {
    return fail(kStatusNoFrameHead, "frame head cut short");
  }
  const std::uint32_t total = common::AssembleFrameTotal(head, marker, extra);
  // Has to stand before the subtraction below, which is unsigned: a total smaller than the head
  // would wrap to a huge size.
  if (!common::IsAcceptableFrameTotal(total, options_.maxFrameBytes)) {
    return fail(kStatusSocketFailure, "frame length " + std::to_string(total) + " out of bounds");
  }
  // The rest grows while it arrives, so an announced length costs memory only once it is sent.
  std::vector<std::uint8_t> rest;
  const std::size_t restSize = total - common::kFrameHeadSize;
  constexpr std::size_t kChunk = 1024 * 1024;
  try {
    // Grows by at most 1 MiB a round: a rest of 2.5 MiB is read as 1, 1 and 0.5 MiB. A server that
    // announces much and sends little makes the add-in reserve only about one chunk beyond what
    // arrived.
    while (rest.size() < restSize) {
      const std::size_t have = rest.size();
      const std::size_t want = std::min(kChunk, restSize - have);
      rest.resize(have + want);
      if (stream_->readExact(rest.data() + have, want) < want) return fail(kStatusNoFrameHead, "frame cut short");
    }
  } catch (const std::bad_alloc&) {
    return fail(kStatusSocketFailure, "no memory for the frame");
  }
  const int parsed = frame.Parse(total, rest, options_.maxItemBytes);
  if (parsed == CFramePacket::kBadFrame) return fail(kStatusSocketFailure, "unreadable frame");
  if (parsed == CFramePacket::kBadData) {
    // The whole frame was read, so the connection stays in step; only this item is lost.
    LOG(WARNING) << "GetItem " << itemId << ": the item's data is damaged";
    return kStatusSocketFailure;
  }
  if (frame.ItemID() != itemId) {
    // The text is built before Reset, while the frame still holds the foreign ID. The frame is
    // then emptied so that the caller cannot use another item's content by mistake.
    const std::string what = "the frame holds item " + std::to_string(frame.ItemID());
    frame.Reset();
    return fail(kStatusSocketFailure, what);
  }
  return kStatusSuccess;
}

// Two exchanges in one: the command with its go-ahead, then the raw frame with the reply that
// carries the new values. It returns a plain status for NewItem and UpdateItem to record. id may
// be null, as UpdateItem already knows its item. bytes points to data obtained from the frame, so
// the frame must not be changed until the write is done.
int CServerConnection::Upload(std::string_view request, CFramePacket* frame, std::int32_t* id, OleDate& stamp) {
  // The frame is built before the command goes out: after the go-ahead the server waits for it.
  const std::vector<std::uint8_t>* bytes = frame != nullptr ? frame->Serialize() : nullptr;
  if (bytes == nullptr) return kStatusNoFrame;
  std::string line;
  int status = Exchange(request, {ReplyForm::kGoAhead}, false, line);
  // A refusal in place of the go-ahead: nothing was stored, whatever its token says.
  if (status == kStatusSuccess) return kStatusOperationFailed;
  if (status != kReplyToParse) return status;
  if (!stream_->writeAll(bytes->data(), bytes->size())) {
    lastError_ = stream_->lastError();
    CloseStream();
    return kStatusSocketFailure;
  }
  if (!ReadReplyLine(line)) return kStatusOperationFailed;
  switch (ClassifyReply(line)) {
    case ReplyForm::kValues: {
      std::int32_t newId = 0;
      status = parser_.ParseNewItemReply(line, newId, stamp);
      if (status == kStatusSuccess && id != nullptr) *id = newId;
      return status;
    }
    case ReplyForm::kUnknownError:
      return kStatusOperationFailed;
    case ReplyForm::kRefusal:
      // needsValue is true at this point: a "NO\x02" after the frame brings no stamp, so it
      // becomes 101 and not a successful upload.
      return RefusalStatus(line, true);
    default:
      return ProtocolError(std::string(protocol::CommandWord(request)) + " frame answered by \"" +
                           CleanWireName(line, 64) + "\"");
  }
}

int CServerConnection::NewItem(CFramePacket* frame, std::int32_t& id, OleDate& stamp) {
  return Finish(Upload(protocol::kNewItem, frame, &id, stamp));
}

int CServerConnection::UpdateItem(std::int32_t itemId, CFramePacket* frame, OleDate& stamp) {
  return Finish(Upload(protocol::FormatCommand(protocol::kUpdateItem, {itemId}), frame, nullptr, stamp));
}

}  // namespace korvel::addin
