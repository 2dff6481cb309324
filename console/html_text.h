// SPDX-License-Identifier: Apache-2.0
#pragma once
// Text helpers of the console's HTML pages.
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvel::console {

// The text with & < > " ' replaced by their entities, so that a name shows as typed and never
// becomes markup.
std::string HtmlEscape(std::string_view text);

// The template with each "%s" replaced, in order, by the next argument; arguments are inserted
// as they are (escape names first). Missing arguments leave nothing; extra ones are ignored.
// "%%" stands for one "%". The arguments are never read as templates themselves.
std::string FillTemplate(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace korvel::console
