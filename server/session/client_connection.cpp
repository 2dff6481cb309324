// SPDX-License-Identifier: Apache-2.0
#include "server/session/client_connection.h"

#include <algorithm>
#include <exception>
#include <new>

#include "common/protocol/command_forms.h"
#include "common/protocol/frame_reader.h"
#include "common/protocol/line_codec.h"
#include "common/protocol/protocol_words.h"
#include "common/protocol/status_code.h"
#include "platform/base/little_endian.h"
#include "server/session/log_text.h"

namespace korvel::server {

namespace net = platform::net;

namespace {
// How long a connection waits for its next command before it counts as idle.
constexpr std::chrono::milliseconds kIdleAfter{1000};
}  // namespace
namespace protocol = common::protocol;

CClientConnection::CClientConnection(std::unique_ptr<net::Stream> stream, std::unique_ptr<ISessionDataOps> data,
                                     SessionEnvironment& environment, ConnectionNumber connection)
    : stream_(std::move(stream)),
      data_(std::move(data)),
      environment_(environment),
      connection_(connection),
      session_(*data_, environment_, connection_) {
  stream_->setWriteTimeout(environment_.limits.transferTimeout);
  stream_->setLineLimits(common::kProtocolLineLimits);
  session_.SetPeerAddress(stream_->peerAddress());
}

CClientConnection::~CClientConnection() {
  if (environment_.users != nullptr) environment_.users->ReleaseConnection(connection_);
  stream_->close();
}

void CClientConnection::Log(const std::string& text) {
  if (environment_.writeLog) environment_.writeLog(EscapeLogText(text));
}

std::string CClientConnection::FormatLogPrefix() const {
  if (session_.LoggedIn()) return session_.UserName() + " the Operating->";
  return "the Operating->";
}

void CClientConnection::WriteLogLine() {
  session_.SetSocketErrorText(net::GetSocketErrorDescription(stream_->lastError()));
  Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + session_.GetResultText());
}

bool CClientConnection::Send(const std::string& text) { return common::SendLine(*stream_, text); }

bool CClientConnection::CheckConnectionLost() {
  const net::SocketError& error = stream_->lastError();
  if (error.ok()) return false;
  lastErrorText_ = net::GetSocketErrorDescription(error);
  Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + lastErrorText_);
  stream_->close();
  endReason_ = SessionEnd::kSocketError;
  return true;
}

int CClientConnection::EndSession(SessionEnd reason) {
  endReason_ = reason;
  return -1;
}

int CClientConnection::SendCode(std::int32_t value) {
  std::uint8_t bytes[4];
  platform::base::WriteUInt32(bytes, static_cast<std::uint32_t>(value));
  if (!stream_->writeAll(bytes, sizeof bytes) && CheckConnectionLost()) return -1;
  return 0;
}

void CClientConnection::LogReceiveError(const std::string& text) {
  stream_->discardInput();
  lastErrorText_ = text.empty() ? "Receive data error" : text;
  if (!Send(std::string(protocol::kNoFrame)) && CheckConnectionLost()) return;
  Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + lastErrorText_);
}

int CClientConnection::ReadBody(bool commit) {
  const auto previous = stream_->readTimeout();
  stream_->setReadTimeout(environment_.limits.transferTimeout);
  std::size_t lines = 0;
  std::size_t bytes = 0;
  int result = 0;
  for (;;) {
    std::string line;
    const common::ReceiveStatus status = common::ReceiveLine(*stream_, line);
    if (status == common::ReceiveStatus::kFailed) {
      session_.AbandonBody();
      if (!CheckConnectionLost()) Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + "The body ended early");
      result = EndSession(SessionEnd::kSocketError);
      break;
    }
    if (status == common::ReceiveStatus::kOverflow) {
      session_.AbandonBody();
      Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + "A body line has no end");
      result = EndSession(SessionEnd::kProtocolError);
      break;
    }
    ++lines;
    bytes += line.size();
    if (lines > environment_.limits.maxBodyLines || bytes > environment_.limits.maxBodyBytes) {
      // The rest of the body would be read as commands: answer and end the session.
      session_.AbandonBody();
      Send(std::string(protocol::kNoFailed));
      Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + "The body is too long");
      result = EndSession(SessionEnd::kProtocolError);
      break;
    }
    if (status == common::ReceiveStatus::kTooLong) continue;  // dropped; no field is that long
    const int more = commit ? session_.CommitFolderLine(line) : session_.NewFolderLine(line);
    if (more == 0) break;
  }
  stream_->setReadTimeout(previous);
  return result;
}

namespace {

// An upload's data part as it arrives on the connection.
class ConnectionItemData final : public ItemDataSource {
 public:
  ConnectionItemData(net::Stream& stream, std::size_t size) : stream_(stream), size_(size) {}
  std::size_t Size() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t length) override {
    const std::size_t wanted = std::min(length, size_ - consumed_);
    if (wanted == 0 || failed_) return 0;
    const std::size_t got = stream_.readExact(buffer, wanted);
    consumed_ += got;
    failed_ = got < wanted;
    return got;
  }
  bool Failed() const override { return failed_; }
  std::string FailureText() const override { return common::FrameReadStatusText(common::FrameReadStatus::kShortFrame); }

 private:
  net::Stream& stream_;
  const std::size_t size_;
  bool failed_ = false;
};

}  // namespace

int CClientConnection::ReceiveUpload(bool isNew) {
  if (!Send(session_.GetReply())) {
    if (CheckConnectionLost()) return -1;
    // The client may be sending the frame: it must not be read as lines.
    Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + "The go-ahead could not be sent");
    return EndSession(SessionEnd::kSocketError);
  }
  struct RestoreTimeout {
    net::Stream& stream;
    std::chrono::milliseconds previous;
    ~RestoreTimeout() { stream.setReadTimeout(previous); }
  } restore{*stream_, stream_->readTimeout()};
  stream_->setReadTimeout(environment_.limits.transferTimeout);
  common::FrameStart start;
  const common::FrameReadStatus status = common::ReadFrameStart(*stream_, start, environment_.limits.maxFrameBytes);
  if (status == common::FrameReadStatus::kNoHead && isNew) {
    stream_->discardInput();
    return EndSession(SessionEnd::kSocketError);
  }
  if (status != common::FrameReadStatus::kOk) {
    LogReceiveError(common::FrameReadStatusText(status));
    return EndSession(SessionEnd::kProtocolError);
  }
  // A frame read whole by its total keeps the connection in step, whatever its parts say: one
  // whose header or data reach past its end is refused (status 100), and the session goes on.
  // The data part goes to the data access in pieces as it arrives; what it leaves is skipped.
  std::size_t skip = start.unread;
  if (!start.partsFit) {
    session_.RefuseUpload(common::kStatusOperationFailed,
                          "the uploaded item frame cannot be read: its parts do not fit in its length");
  } else {
    ConnectionItemData data(*stream_, start.dataBytes);
    session_.StoreUpload(isNew ? 0 : session_.ItemID(), UploadFields::FromHeader(start.headerText), data,
                         isNew ? kUploadNew : kUploadUpdate);
    if (data.Failed()) {
      LogReceiveError(data.FailureText());
      return EndSession(SessionEnd::kProtocolError);
    }
    skip += data.Remaining();
  }
  if (!common::SkipStreamBytes(*stream_, skip)) {
    LogReceiveError(common::FrameReadStatusText(common::FrameReadStatus::kShortFrame));
    return EndSession(SessionEnd::kProtocolError);
  }
  if (!Send(session_.GetReply()) && CheckConnectionLost()) return -1;
  WriteLogLine();
  return 0;
}

int CClientConnection::SendItemFrame() {
  ItemDataSource* data = session_.ItemData();
  // The pieces of the data come from the budget of item bytes in memory; without room the
  // client gets the answer of a GetItem that failed.
  ItemMemoryBudget::Ticket piece =
      ItemMemory().Take(std::min(kItemPieceBytes, data->Size()), environment_.limits.transferTimeout);
  if (!piece && data->Size() > 0) {
    session_.ReleaseItem();
    session_.SetStatus(common::kStatusOperationFailed);
    Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) +
        "The server holds as many item bytes in memory as it may (MaxItemMemoryMB); the item was not sent");
    return SendCode(-1) != 0 ? -1 : 0;
  }
  session_.PrepareItemFrame();
  const std::vector<std::uint8_t> head = session_.Frame().SerializeHead();
  bool written = stream_->writeAll(head.data(), head.size());
  std::vector<std::uint8_t> buffer(piece.bytes());
  std::string readFailure;
  while (written && data->Remaining() > 0) {
    const std::size_t got = data->Read(buffer.data(), std::min(buffer.size(), data->Remaining()));
    if (got == 0) {
      readFailure = data->FailureText();
      break;
    }
    written = stream_->writeAll(buffer.data(), got);
  }
  session_.ReleaseItem();
  if (!written && CheckConnectionLost()) return -1;
  if (!readFailure.empty() || !written) {
    // The head announced bytes that cannot follow: the frame can only end with the connection.
    Log(FormatLogPrefix() + session_.GetCommandName(operationCode_) + "The item's data could not be read: " +
        readFailure);
    return EndSession(SessionEnd::kProtocolError);
  }
  return 0;
}

int CClientConnection::Execute(std::int32_t operationCode) {
  operationCode_ = operationCode;
  if (operationCode == kOpLogin) loggedInUserId_ = session_.UserID();  // recorded with the login itself
  const CommandRule* command = CCommandSession::CommandOfCode(operationCode);
  if (command == nullptr) {
    // A status code sends its reply line; a GetItem that failed sends FF FF FF FF in place of
    // the frame; any other code sends nothing.
    if (operationCode >= kOpReplyOnly && operationCode <= kOpWrongPassword) {
      if (!Send(session_.GetReply()) && CheckConnectionLost()) return -1;
    } else if (operationCode == kOpGetItemFailed) {
      if (SendCode(-1) != 0) return -1;
    }
  } else {
    switch (command->reply) {
      case ReplyForm::kLine:
      case ReplyForm::kList:
        if (!Send(session_.GetReply()) && CheckConnectionLost()) return -1;
        break;
      case ReplyForm::kBody:
      case ReplyForm::kCommitBody: {
        const bool commit = command->reply == ReplyForm::kCommitBody;
        if (ReadBody(commit) != 0) return -1;
        const std::string reply = commit ? session_.GetCommitReply() : session_.GetReply();
        if (!Send(reply) && CheckConnectionLost()) return -1;
        break;
      }
      case ReplyForm::kItemFrame:
        if (SendItemFrame() != 0) return -1;
        break;
      case ReplyForm::kUpload:
        return ReceiveUpload(operationCode == kOpNewItem);
    }
  }
  WriteLogLine();
  if (session_.LoginLockedOut()) {
    Log(FormatLogPrefix() + "Nothing " + "Too many failed logins: the connection is closed");
    return EndSession(SessionEnd::kProtocolError);
  }
  return 0;
}

int CClientConnection::HandleLine(const std::string& line) {
  // The database connection opens with the first command that needs it (a connection that
  // only asks for the version holds none), and opens again after a failure broke it.
  const CommandRule* command = CCommandSession::FindCommand(common::protocol::CommandWord(line));
  if (command != nullptr && command->lock != LockRule::kNoData) data_->RecoverConnection();
  return Execute(session_.Dispatch(line));
}

SessionEnd CClientConnection::Run(const std::atomic<bool>* stopFlag) {
  const auto stopping = [&] { return stopFlag != nullptr && stopFlag->load(); };
  for (;;) {
    if (stopping()) return SessionEnd::kStopped;
    const auto idleEnd = std::chrono::steady_clock::now() + environment_.limits.idleTimeout;
    // A connection whose next command does not come at once is idle: it holds only what it
    // needs to wait (no receive buffer, no prepared statements or cached pages).
    if (!stream_->waitReadable(kIdleAfter)) {
      data_->ReleaseIdleMemory();
      stream_->releaseBuffer();
    }
    // The socket's time-out (Settings.TimeOut) is one step of the wait for the next line; a
    // step without a line is waited again until the idle limit.
    std::string line;
    const common::ReceiveStatus status =
        common::ReceiveLineInSteps(*stream_, line, idleEnd, environment_.limits.readStep, [&] { return !stopping(); });
    switch (status) {
      case common::ReceiveStatus::kLine: {
        int result = -1;
        try {
          result = HandleLine(line);
        } catch (const std::exception& error) {
          Log(FormatLogPrefix() + "Nothing " + "Internal error: " + error.what());
          endReason_ = SessionEnd::kProtocolError;
        }
        if (result != 0) return stopping() ? SessionEnd::kStopped : endReason_;
        break;
      }
      case common::ReceiveStatus::kTooLong:
        operationCode_ = kOpReplyOnly;
        Log(FormatLogPrefix() + "Nothing " + "The line is too long");
        if (!Send(std::string(protocol::kNoNothing)) && CheckConnectionLost()) return SessionEnd::kSocketError;
        break;
      case common::ReceiveStatus::kOverflow:
        Log(FormatLogPrefix() + "Nothing " + "Too many bytes without a line end");
        return SessionEnd::kProtocolError;
      case common::ReceiveStatus::kFailed: {
        if (stopping()) return SessionEnd::kStopped;
        const net::SocketError& error = stream_->lastError();
        if (error.kind == net::NetErrorKind::kTimeOut) {
          Log(FormatLogPrefix() + "Nothing " + "The connection was idle too long");
          return SessionEnd::kIdle;
        }
        return error.kind == net::NetErrorKind::kConnectionGone ? SessionEnd::kPeerClosed : SessionEnd::kSocketError;
      }
    }
  }
}

}  // namespace korvel::server
