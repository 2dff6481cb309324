// SPDX-License-Identifier: Apache-2.0
#include "platform/net/socket_error.h"

#include <cerrno>

#include "platform/base/error_text.h"

namespace korvel::platform::net {
namespace {

// Turns a failure into a kind with a text of bounded length, and keeps one last error for each
// thread. Building an error does not record it: the caller stores it with SetLastSocketError, and
// GetSocketErrorText later describes it on the same thread.
constexpr std::size_t kMaxErrorText = 256;

thread_local SocketError tLastError;

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string CutText(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte to drop. While it is a continuation byte (10xxxxxx) the cut moves
  // back to the start of its character: with max 256 and a three-byte character at 255 to 257, end
  // becomes 255 and the whole character goes.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

const char* NetErrorKindName(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::kNone: return "no error";
    case NetErrorKind::kConnectionGone: return "connection gone";
    case NetErrorKind::kTimeOut: return "time-out";
    case NetErrorKind::kTlsFailure: return "TLS failure";
    case NetErrorKind::kAddress: return "address error";
    case NetErrorKind::kOther: return "socket error";
  }
  return "socket error";
}

SocketError MakeSocketError(NetErrorKind kind, int systemCode, const std::string& detail) {
  SocketError error;
  error.kind = kind;
  error.systemCode = systemCode;
  if (kind == NetErrorKind::kNone) return error;
  std::string text = NetErrorKindName(kind);
  std::string reason = detail;
  // The code of a TLS failure comes from OpenSSL and is no errno, so looking it up as a system
  // message would give an unrelated text.
  if (reason.empty() && systemCode != 0 && kind != NetErrorKind::kTlsFailure) {
    reason = base::GetSystemErrorText(systemCode);
  }
  if (!reason.empty()) text += ": " + reason;
  error.text = CutText(std::move(text), kMaxErrorText);
  return error;
}

const SocketError& GetLastSocketError() { return tLastError; }
void SetLastSocketError(const SocketError& error) { tLastError = error; }
void ClearLastSocketError() { tLastError = SocketError{}; }

std::string GetSocketErrorDescription(const SocketError& error) {
  if (error.kind == NetErrorKind::kNone) return {};
  return CutText(error.text.empty() ? NetErrorKindName(error.kind) : error.text, kMaxErrorText);
}

std::string GetSocketErrorText() { return GetSocketErrorDescription(tLastError); }

bool IsConnectionGone(const SocketError& error) {
  // A time-out is not included: the connection itself may still work.
  return error.kind == NetErrorKind::kConnectionGone || error.kind == NetErrorKind::kTlsFailure;
}

}  // namespace korvel::platform::net
