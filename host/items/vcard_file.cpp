// SPDX-License-Identifier: Apache-2.0
#include "host/items/vcard_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/items/text_codecs.h"
#include "platform/base/base64.h"

namespace korvel::host::items {
namespace {

// Reads the first card of a text into a contact's subject and body, and writes a contact as a
// card. Reading goes in stages: UnfoldedLines joins physical lines into logical ones, ParseLine
// splits each into name, parameters and value, and ReadVCard picks out the few properties it
// needs. A value is decoded only then, because the line's parameters say how. Names and parameters
// are upper case from ParseLine on, so they must be compared with upper-case text.
struct ContentLine {
  std::string name;  // upper case, without a group
  std::vector<std::string> parameters;  // upper case
  std::string value;
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

// The logical lines: a line that begins with a blank or a tab continues the one before; a
// quoted-printable value that ends with '=' continues on the next line.
std::vector<std::string> UnfoldedLines(std::string_view text) {
  std::vector<std::string> lines;
  bool softBreak = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!lines.empty() && (softBreak || (!line.empty() && (line.front() == ' ' || line.front() == '\t')))) {
      // After a soft break the next line joins whole, since a leading blank belongs to the value.
      // An ordinary fold loses exactly one character: "NOTE:ab" followed by "  c" gives "NOTE:ab
      // c".
      if (softBreak) lines.back().pop_back();  // the '=' of the soft break
      else line.remove_prefix(1);
      lines.back() += line;
    } else {
      lines.emplace_back(line);
    }
    // Judged on the joined line, so a value can run over several soft breaks. The search for the
    // encoding's name is needed because base64 data may end with '=' too and must not swallow the
    // next line.
    softBreak = !lines.back().empty() && lines.back().back() == '=' &&
                Upper(lines.back()).find("QUOTED-PRINTABLE") != std::string::npos;
  }
  return lines;
}

// For example, "item1.tel;type=work:12" gives the name TEL, the parameter TYPE=WORK and the value
// "12". A line without a colon gives nothing, and ReadVCard passes over it.
std::optional<ContentLine> ParseLine(const std::string& line) {
  const auto colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  ContentLine parsed;
  std::string head = line.substr(0, colon);
  parsed.value = line.substr(colon + 1);
  std::size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    auto semicolon = head.find(';', start);
    std::string part = head.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
    if (first) {
      if (auto dot = part.find('.'); dot != std::string::npos) part.erase(0, dot + 1);  // group
      parsed.name = Upper(part);
      first = false;
    } else {
      parsed.parameters.push_back(Upper(part));
    }
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
  return parsed;
}

bool HasParameter(const ContentLine& line, std::string_view wanted) {
  return std::any_of(line.parameters.begin(), line.parameters.end(), [&](const std::string& p) {
    // Version 2.1 cards may give the encoding bare, as ";QUOTED-PRINTABLE", or as
    // ";ENCODING=QUOTED-PRINTABLE"; both count.
    return p == wanted || p == "ENCODING=" + std::string(wanted);
  });
}

std::string Charset(const ContentLine& line) {
  for (const std::string& p : line.parameters) {
    // The name is upper case here, which does no harm because ToUtf8 lowers it again.
    if (p.rfind("CHARSET=", 0) == 0) return p.substr(8);
  }
  return {};
}

// The value with its escapes (\n \, \; \\) undone.
std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// A line feed must become "\n" in two characters, or it would end the property's line. Carriage
// returns are dropped, so a CRLF gives one break, not two.
std::string Escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else if (c == '\\' || c == ',' || c == ';') (out += '\\') += c;
    else out.push_back(c);
  }
  return out;
}

std::string ValueOf(const ContentLine& line) {
  std::string raw = line.value;
  // The transfer encoding comes off first, as the escapes are looked for in the decoded bytes.
  if (HasParameter(line, "QUOTED-PRINTABLE")) raw = DecodeQuotedPrintable(raw);
  else if (HasParameter(line, "B") || HasParameter(line, "BASE64")) raw = platform::base::Base64DecodeLenient(raw);
  return ToUtf8(Unescape(raw), Charset(line));
}

// "family;given;additional;prefixes;suffixes" as "given additional family".
std::string NameFromParts(const std::string& value) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Unescaping and splitting happen in one pass, so an escaped "\;" stays inside its part;
    // unescaping beforehand would make it a separator.
    if (value[i] == '\\' && i + 1 < value.size()) {
      part.push_back(value[++i]);
    } else if (value[i] == ';') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(value[i]);
    }
  }
  parts.push_back(part);
  std::string name;
  // "Doe;John;Q;Dr.;" gives "John Q Doe": prefixes and suffixes are left out, and empty or missing
  // parts add no blank.
  for (std::size_t index : {1, 2, 0}) {
    if (index < parts.size() && !parts[index].empty()) {
      if (!name.empty()) name += ' ';
      name += parts[index];
    }
  }
  return name;
}

}  // namespace

std::optional<ItemFields> ReadVCard(std::string_view text, std::string& error) {
  ItemFields fields;
  fields.itemType = 2;
  bool inCard = false;
  std::string structuredName;
  for (const std::string& raw : UnfoldedLines(text)) {
    const auto line = ParseLine(raw);
    if (!line) continue;
    if (!inCard) {
      inCard = line->name == "BEGIN" && Upper(line->value) == "VCARD";
      continue;
    }
    if (line->name == "END" && Upper(line->value) == "VCARD") {
      // The structured name is held back until the end of the card because FN may come after N and
      // takes precedence. Returning here leaves later cards unread.
      if (fields.subject.empty()) fields.subject = structuredName;
      return fields;
    }
    if (line->name == "FN" && fields.subject.empty()) fields.subject = ValueOf(*line);
    else if (line->name == "N" && structuredName.empty()) {
      // ValueOf will not do here, since it unescapes the whole value before NameFromParts could
      // split it. Only quoted-printable is undone first; the character set is converted after the
      // split.
      ContentLine decoded = *line;
      if (HasParameter(decoded, "QUOTED-PRINTABLE")) decoded.value = DecodeQuotedPrintable(decoded.value);
      structuredName = ToUtf8(NameFromParts(decoded.value), Charset(decoded));
    } else if (line->name == "NOTE" && fields.body.empty()) {
      fields.body = ValueOf(*line);
    }
  }
  // The loop also ends here for a card that was begun but not closed, which gets a reason of its
  // own; the fields read so far are discarded.
  if (!inCard) {
    error = "The file is not a vCard file (it has no BEGIN:VCARD).";
    return std::nullopt;
  }
  error = "The card in the file has no END:VCARD.";
  return std::nullopt;
}

std::string WriteVCard(const ItemFields& fields) {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  out += "FN:" + Escape(fields.subject) + "\r\n";
  // The item has one name text and no parts, so all of it goes into the family part: "Ann Lee"
  // gives "N:Ann Lee;;;;".
  out += "N:" + Escape(fields.subject) + ";;;;\r\n";
  if (!fields.body.empty()) out += "NOTE:" + Escape(fields.body) + "\r\n";
  out += "END:VCARD\r\n";
  return out;
}

}  // namespace korvel::host::items
