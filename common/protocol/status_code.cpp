// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/status_code.h"

#include "common/protocol/protocol_words.h"

namespace korvel::common {

// Meant for failures only: status 0 has no case and would also come out as "NO\x02".
std::string_view StatusReplyToken(std::int32_t status) {
  switch (status) {
    case kStatusOperationFailed: return protocol::kNoFailed;
    case kStatusNoPermission: return protocol::kNoPermission;
    case kStatusNotLoggedIn: return protocol::kNoNotLoggedIn;
    case kStatusWrongPassword: return protocol::kNoPassword;
    case kStatusNoSuchUser: return protocol::kNoUser;
    // A missing record, an existing folder and a socket failure all land here, so the peer cannot
    // tell them apart by the token.
    default: return protocol::kNoNothing;
  }
}

// Not interchangeable with StatusReplyToken: 103 has its own token here, while 107 has none and
// falls to the default, as does 0.
std::string_view UploadStatusToken(std::int32_t status) {
  switch (status) {
    case kStatusOperationFailed: return protocol::kNoFailed;
    case kStatusNotFound: return protocol::kNoNothing;
    case kStatusSocketFailure: return protocol::kNoConnection;
    case kStatusNoPermission: return protocol::kNoPermission;
    case kStatusNotLoggedIn: return protocol::kNoNotLoggedIn;
    case kStatusWrongPassword: return protocol::kNoPassword;
    default: return protocol::kUnknownError;
  }
}

// Returns an owned string because two cases build their text. With the default argument, 103 gives
// an empty text; 107 has no case and gives "Unknown error 107".
std::string StatusLogText(std::int32_t status, std::string_view socketErrorText) {
  switch (status) {
    case kStatusOperationFailed: return "Operation failed";
    case kStatusNotFound: return "Can not find this record";
    case kStatusAlreadyExists: return "have this record";
    case kStatusSocketFailure: return std::string(socketErrorText);
    case kStatusNoPermission: return "Operations do not have permission";
    case kStatusNotLoggedIn: return "The client not login";
    case kStatusWrongPassword: return "The password is error";
    default: return "Unknown error " + std::to_string(status);
  }
}

}  // namespace korvel::common
