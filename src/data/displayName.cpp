#include "data/displayName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The code points of Unicode's format characters (category Cf: bidirectional controls, zero-width
// characters, the soft hyphen, ...) and its line and paragraph separators (U+2028, U+2029), as of
// Unicode 15. A terminal draws them as nothing or lets them reorder what follows, so a name that
// holds one could display as another.
constexpr std::uint32_t HiddenRanges[][2] = {
    {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isHidden(std::uint32_t point) {
  for (const auto& range : HiddenRanges)
    if (point >= range[0] && point <= range[1]) return true;
  return false;
}

// The code point of the well-formed sequence of `length` bytes (2 to 4) at the start of `text`.
std::uint32_t codePoint(std::string_view text, std::size_t length) {
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::uint32_t point = at(0) & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (at(k) & 0x3f);
  return point;
}

// The length of the well-formed UTF-8 sequence at `i` that is no control character (C0, DEL or
// C1), no format character and no line or paragraph separator, or 0.
std::size_t printableSequence(std::string_view text, std::size_t i) {
  const std::size_t length = utf8Length(text.substr(i));
  if (length == 0) return 0;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (length == 1) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  // U+0080 to U+009F, the C1 controls, are 0xc2 0x80 to 0xc2 0x9f.
  if (lead == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return 0;
  return isHidden(codePoint(text.substr(i), length)) ? 0 : length;
}

}  // namespace

std::size_t utf8Length(std::string_view text) {
  if (text.empty()) return 0;
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((at(k) & 0xc0) != 0x80) return 0;
    point = (point << 6) | (at(k) & 0x3f);
  }
  // Overlong forms, surrogates and code points beyond Unicode are refused.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) {
    return 0;
  }
  return length;
}

bool isPlainName(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] == '"' || name[i] == '\\') return false;
    const std::size_t length = printableSequence(name, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string displayName(std::string_view name) {
  if (isPlainName(name)) return std::string(name);
  std::string shown = "\"";
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\a':
        escape = "\\a";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\v':
        escape = "\\v";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      default:
        break;
    }
    if (escape != nullptr) {
      shown += escape;
      ++i;
      continue;
    }
    const std::size_t length = printableSequence(name, i);
    if (length != 0) {
      shown.append(name.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    shown += '\\';
    shown += static_cast<char>('0' + (byte >> 6));
    shown += static_cast<char>('0' + ((byte >> 3) & 7));
    shown += static_cast<char>('0' + (byte & 7));
    ++i;
  }
  shown += '"';
  return shown;
}

std::string quotedName(std::string_view name) {
  return isPlainName(name) ? "'" + std::string(name) + "'" : displayName(name);
}

std::string_view textPrefix(std::string_view text, std::size_t characters) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < characters && end < text.size(); ++taken)
    end += std::max<std::size_t>(utf8Length(text.substr(end)), 1);
  return text.substr(0, end);
}

std::string boundedQuotedName(std::string_view name) {
  const std::string_view shown = textPrefix(name, ShownNameCharacters);
  return quotedName(shown) + (shown.size() < name.size() ? "..." : "");
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
