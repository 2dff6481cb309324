// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts that the add-in puts into request lines.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::addin {

// A name as it may travel inside a request line: control characters (U+0000 to U+001F, U+007F
// and U+0080 to U+009F) removed, malformed UTF-8 replaced, and cut at a character boundary to
// at most maxBytes bytes.
std::string CleanWireName(std::string_view text, std::size_t maxBytes);

// True when the text holds a control character as above (a line break or a field separator
// would change the meaning of the line it is put into).
bool HasControlCharacter(std::string_view text);

}  // namespace korvel::addin
