/*
 * Escapes text for HTML and XML one UTF-8 character at a time. Both functions take a length of 0
 * from utf8Length as a byte that begins no valid character, and step over that single byte, so
 * broken input cannot stall them. They differ in what stands for it: htmlEscape puts U+FFFD,
 * xmlEscaped the text displayName gives.
 */
#include "gridTool/markupText.h"

#include <cstddef>

#include "data/displayName.h"

namespace gridtool {

namespace {

// A character XML 1.0 cannot hold even as a reference: the C0 controls but tab, line feed and
// carriage return, and U+FFFE and U+FFFF.
bool outsideXml(std::string_view character) {
  if (character.size() == 1) {
    const auto byte = static_cast<unsigned char>(character[0]);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  }
  return character == "\xef\xbf\xbe" || character == "\xef\xbf\xbf";
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default: {
        const std::size_t length = utf8Length(text.substr(i));
        const auto byte = static_cast<unsigned char>(c);
        // Each refused byte gets a replacement of its own, so two bad bytes in a row give two. A
        // carriage return is among the refused control characters.
        if (length == 0 || (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
          escaped += "\xef\xbf\xbd";
          ++i;
        } else {
          escaped.append(text.substr(i, length));
          i += length;
        }
        continue;
      }
    }
    ++i;
  }
  return escaped;
}

// The apostrophe is left as it is, so an attribute value must stand in double quotes.
std::string xmlEscaped(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    const std::string_view character = text.substr(0, length == 0 ? 1 : length);
    text.remove_prefix(character.size());
    if (length == 0 || outsideXml(character)) {
      const std::string shown = displayName(character);
      // Drops the first and last character of what displayName returns and appends the rest
      // without passing it through the switch below.
      out += shown.substr(1, shown.size() - 2);
      continue;
    }
    switch (character[0]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        // Written as a reference in element content too, because an XML parser turns a literal
        // carriage return into a line feed.
        out += "&#13;";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        out += character;
    }
  }
  return out;
}

}  // namespace gridtool
