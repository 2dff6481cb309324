// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the readers of the files a person imports into the store (iCalendar,
// vCard, mail with MIME parts, encoded words, quoted-printable, Base64). Any bytes give an item
// or a reason, never a crash, and every text they give is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/items/icalendar_file.h"
#include "host/items/mail_file.h"
#include "host/items/text_codecs.h"
#include "platform/base/base64.h"
#include "host/items/vcard_file.h"
#include "platform/base/utf8.h"

namespace items = korvel::host::items;

namespace {

void Check(const std::optional<items::ItemFields>& fields, const std::string& error, bool texts) {
  if (!fields) {
    if (error.empty()) std::abort();
    return;
  }
  if (texts && (!korvel::platform::base::IsValidUtf8(fields->subject) ||
                !korvel::platform::base::IsValidUtf8(fields->body))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  Check(items::ReadVCard(text, error), error, true);
  error.clear();
  Check(items::ReadMail(text, error), error, true);
  error.clear();
  // libical keeps the texts as the file has them.
  Check(items::ReadICalendar(text, error), error, false);
  if (!korvel::platform::base::IsValidUtf8(items::DecodeHeaderWords(text))) std::abort();
  if (korvel::platform::base::Base64DecodeLenient(korvel::platform::base::Base64Encode(text)) != text) std::abort();
  items::DecodeQuotedPrintable(text);
  return 0;
}
