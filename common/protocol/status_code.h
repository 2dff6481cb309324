// SPDX-License-Identifier: Apache-2.0
#pragma once
// Status codes shared by the server and the add-in, with the server's reply tokens and log
// texts for each.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::common {

enum StatusCode : std::int32_t {
  kStatusSuccess = 0,
  kStatusOperationFailed = 100,  // database error on the server; any other reply on the add-in
  kStatusNotFound = 101,         // not found, nothing to act on, empty list
  kStatusAlreadyExists = 102,    // the folder already exists
  kStatusSocketFailure = 103,    // connection failure, unreadable frame
  kStatusNoPermission = 104,
  kStatusNotLoggedIn = 105,      // not logged in, or the user already holds a connection
  kStatusWrongPassword = 106,
  kStatusNoSuchUser = 107,
  kStatusFrameRejected = 108,    // add-in: the server answered "NO\x06" to an upload
  kStatusUploadConnection = 109, // add-in: the server answered "NO\x07"
  kStatusNoFrameHead = 110,      // add-in: no frame head arrived for GetItem
};

// Reply token of a failed command: 100 "NO\x01", 104 "NO\x04", 105 "NO\x03", 106 "NO\x05",
// 107 "NOUSER\x01", any other code "NO\x02".
std::string_view StatusReplyToken(std::int32_t status);

// Reply token after an upload: 100 "NO\x01", 101 "NO\x02", 103 "NO\x07", 104 "NO\x04",
// 105 "NO\x03", 106 "NO\x05", any other code "Unknown error".
std::string_view UploadStatusToken(std::int32_t status);

// Log text of a failed command: 100 "Operation failed", 101 "Can not find this record",
// 102 "have this record", 103 the given socket error text, 104 "Operations do not have
// permission", 105 "The client not login", 106 "The password is error", any other code
// "Unknown error <code>".
std::string StatusLogText(std::int32_t status, std::string_view socketErrorText = {});

}  // namespace korvel::common
