// SPDX-License-Identifier: Apache-2.0
#include "host/items/mail_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/items/text_codecs.h"
#include "platform/base/base64.h"

namespace korvel::host::items {
namespace {

// Reads a mail message's text into an item's subject and body, and writes an item back as a
// plain-text message. Reading splits the text into headers and body, then walks the MIME tree
// depth-first until a text/plain part turns up; that part's transfer encoding is undone first and
// its character set converted after. Part bodies are views into the caller's text, which must stay
// alive during the walk, while header names and values are copies. Writing produces a single
// base64 text part.
struct Header {
  std::string name;  // lower case
  std::string value;
};

struct Part {
  std::vector<Header> headers;
  std::string_view body;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Splits a part at its first blank line; folded header lines are joined. False when the text
// does not begin with a header line.
bool SplitPart(std::string_view text, Part& part) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    // A line led by a blank folds into the header before it: "Subject: a" and then " b" give "a
    // b". With no header stored yet it falls through and fails the name check below, because a
    // blank is no name character.
    if ((line.front() == ' ' || line.front() == '\t') && !part.headers.empty()) {
      part.headers.back().value += ' ';
      part.headers.back().value += Trim(line);
      continue;
    }
    const auto colon = line.find(':');
    // A name needs at least one character, each in the range 33 to 126, so "Bad name: x" is
    // refused. One such line fails the whole part, not just itself.
    const bool nameOk = colon != std::string_view::npos && colon > 0 &&
                        std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                                    [](unsigned char c) { return c > 32 && c < 127; });
    if (!nameOk) return false;
    part.headers.push_back({Lower(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
  }
  // Without a blank line the loop uses up the text, and the body is empty.
  part.body = text;
  return true;
}

// The first header of that name wins. A missing header gives the same empty string as an empty
// one, and name must be lower case, as SplitPart stored it.
std::string HeaderValue(const Part& part, std::string_view name) {
  for (const Header& header : part.headers) {
    if (header.name == name) return header.value;
  }
  return {};
}

// "text/plain; charset=utf-8; ..." -> the type in lower case, and one parameter's value.
std::string MediaType(const std::string& contentType) {
  return Lower(Trim(std::string_view(contentType).substr(0, contentType.find(';'))));
}

// The name must be given in lower case, while the value keeps its case, which matters for a
// multipart boundary.
std::string Parameter(const std::string& headerValue, std::string_view name) {
  std::size_t at = headerValue.find(';');
  while (at != std::string::npos) {
    // At the last parameter next is npos, so the length becomes huge and substr cuts it off at the
    // end of the value.
    const std::size_t next = headerValue.find(';', at + 1);
    const std::string_view item = Trim(std::string_view(headerValue).substr(at + 1, next - at - 1));
    const auto equals = item.find('=');
    if (equals != std::string_view::npos && Lower(Trim(item.substr(0, equals))) == name) {
      std::string_view value = Trim(item.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    at = next;
  }
  return {};
}

std::string DecodedText(const Part& part) {
  const std::string encoding = Lower(Trim(HeaderValue(part, "content-transfer-encoding")));
  std::string bytes;
  if (encoding == "base64") bytes = platform::base::Base64DecodeLenient(part.body);
  else if (encoding == "quoted-printable") bytes = DecodeQuotedPrintable(part.body);
  else bytes = std::string(part.body);
  // Line ends as the rest of the store has them.
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
  return ToUtf8(bytes, Parameter(HeaderValue(part, "content-type"), "charset"));
}

// The first text/plain part below this one, depth-first; nothing when there is none.
std::optional<std::string> PlainText(const Part& part, int depth) {
  const std::string contentType = HeaderValue(part, "content-type");
  const std::string type = contentType.empty() ? "text/plain" : MediaType(contentType);
  if (type == "text/plain") return DecodedText(part);
  // This bounds the recursion on deeply nested files. A text/plain part at depth 8 is still read,
  // because its type is tested first; a multipart at that depth is not opened.
  if (type.rfind("multipart/", 0) != 0 || depth >= kMaxMimeDepth) return std::nullopt;
  const std::string boundary = Parameter(contentType, "boundary");
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::string_view rest = part.body;
  // Each part runs from a delimiter line to the next; the one ending with "--" closes them.
  auto next = [&](std::string_view text) {
    std::size_t at = 0;
    while ((at = text.find(delimiter, at)) != std::string_view::npos) {
      // The delimiter counts only at the start of a line; the same characters in mid-line are text
      // of the part.
      if (at == 0 || text[at - 1] == '\n') return at;
      at += delimiter.size();
    }
    return std::string_view::npos;
  };
  std::size_t at = next(rest);
  while (at != std::string_view::npos) {
    rest = rest.substr(at + delimiter.size());
    if (rest.substr(0, 2) == "--") break;
    const auto lineEnd = rest.find('\n');
    if (lineEnd == std::string_view::npos) break;
    rest = rest.substr(lineEnd + 1);
    at = next(rest);
    // When no further delimiter follows, at is npos and the part runs to the end, so a message cut
    // short still gives its text.
    std::string_view inner = rest.substr(0, at);
    // The line break before a delimiter belongs to the delimiter, not to the part.
    if (inner.size() >= 1 && inner.back() == '\n') inner.remove_suffix(1);
    if (!inner.empty() && inner.back() == '\r') inner.remove_suffix(1);
    Part child;
    if (!SplitPart(inner, child)) {
      // SplitPart may have stored some headers before it met the bad line. They are dropped, and
      // the whole part then counts as plain text for want of a content type.
      child.headers.clear();
      child.body = inner;
    }
    if (auto text = PlainText(child, depth + 1)) return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ItemFields> ReadMail(std::string_view text, std::string& error) {
  Part message;
  // The second test catches a text that is empty or begins with a blank line: SplitPart accepts it
  // but finds no headers.
  if (!SplitPart(text, message) || message.headers.empty()) {
    error = "The file is not a mail message (it does not begin with header lines).";
    return std::nullopt;
  }
  ItemFields fields;
  fields.itemType = 0;
  fields.subject = DecodeHeaderWords(HeaderValue(message, "subject"));
  fields.body = PlainText(message, 0).value_or(std::string());
  return fields;
}

std::string WriteMail(const ItemFields& fields) {
  std::string out;
  out += "Subject: " + EncodeHeaderWord(fields.subject) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string body = platform::base::Base64Encode(fields.body);
  // MIME allows at most 76 characters on an encoded line: 100 characters become lines of 76 and
  // 24. An empty body adds no line.
  for (std::size_t i = 0; i < body.size(); i += 76) out += body.substr(i, 76) + "\r\n";
  return out;
}

}  // namespace korvel::host::items
