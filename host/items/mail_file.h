// SPDX-License-Identifier: Apache-2.0
#pragma once
// Mail files (.eml, the internet message format with MIME): the subject and the first plain
// text part become a mail item, and a mail item is written back as a plain-text message.
#include <optional>
#include <string>
#include <string_view>

#include "host/items/item_fields.h"

namespace korvel::host::items {

// Subject: the Subject header with its encoded words decoded. Body: the message's text when it
// is plain text, else the first text/plain part of a multipart message (parts nested at most
// kMaxMimeDepth deep), with its transfer encoding (base64, quoted-printable) undone and its
// character set turned into UTF-8; an HTML-only message has an empty body. Nothing, with the
// reason, for a file without a header (no "Name: value" line before the first blank line).
std::optional<ItemFields> ReadMail(std::string_view text, std::string& error);

std::string WriteMail(const ItemFields& fields);

inline constexpr int kMaxMimeDepth = 8;

}  // namespace korvel::host::items
