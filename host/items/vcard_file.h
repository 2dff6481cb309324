// SPDX-License-Identifier: Apache-2.0
#pragma once
// vCard files (.vcf, versions 2.1 to 4.0): the first card of a file becomes a contact, and a
// contact is written back as a card of version 3.0.
#include <optional>
#include <string>
#include <string_view>

#include "host/items/item_fields.h"

namespace korvel::host::items {

// Subject: the formatted name (FN), else the name (N) as "given additional family"; body: the
// NOTE. Folded lines, escapes and quoted-printable values (version 2.1) are read. Nothing, with
// the reason, for a file without BEGIN:VCARD.
std::optional<ItemFields> ReadVCard(std::string_view text, std::string& error);

std::string WriteVCard(const ItemFields& fields);

}  // namespace korvel::host::items
