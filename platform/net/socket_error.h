// SPDX-License-Identifier: Apache-2.0
#pragma once
// Errors of the socket layer: what kind of failure ended an operation, with a text for logs
// and for the user. Every stream keeps its own last error; each thread also keeps the last
// error of the socket operations it ran, for callers that only know "the last socket error".
#include <string>

namespace korvel::platform::net {

enum class NetErrorKind {
  kNone = 0,
  kConnectionGone,  // the peer closed or reset the connection, or it was shut down here
  kTimeOut,         // nothing arrived (or could be sent) before the deadline
  kTlsFailure,      // TLS handshake, certificate check or TLS record failure
  kAddress,         // a host name or address that cannot be resolved, bound or reached
  kOther,           // any other system error
};

struct SocketError {
  NetErrorKind kind = NetErrorKind::kNone;
  int systemCode = 0;  // errno, or the OpenSSL error code for kTlsFailure; 0 when none
  std::string text;    // empty when kind is kNone

  bool ok() const { return kind == NetErrorKind::kNone; }
};

// Short name of a kind: "connection gone", "time-out", "TLS failure", ...
const char* NetErrorKindName(NetErrorKind kind);

// Builds an error of a kind from errno (or another system code) with an optional detail text;
// the text is "<kind name>: <detail or system message>".
SocketError MakeSocketError(NetErrorKind kind, int systemCode, const std::string& detail = {});

// The last error recorded by a socket operation of the calling thread (kind kNone when none).
const SocketError& GetLastSocketError();
void SetLastSocketError(const SocketError& error);
void ClearLastSocketError();

// Text of an error, at most 256 bytes (cut at a character boundary); "" for no error.
std::string GetSocketErrorDescription(const SocketError& error);
// Text of the calling thread's last socket error, at most 256 bytes.
std::string GetSocketErrorText();

// True for the kinds after which the connection cannot be used any more.
bool IsConnectionGone(const SocketError& error);

}  // namespace korvel::platform::net
