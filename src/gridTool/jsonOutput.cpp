/*
 * Turns JSON values into text whose characters a terminal neither obeys nor hides, and file names
 * into JSON strings that lose no byte. jsonText dumps a value and passes the dump through
 * terminalSafeJson, which rewrites hidden characters as escapes. JsonArrayWriter prints an array
 * through jsonText one element at a time; finish must follow the last add, as it writes the
 * closing bracket.
 */
#include "gridTool/jsonOutput.h"

#include <cstddef>
#include <cstdint>

#include "data/base64.h"
#include "data/displayName.h"

namespace gridtool {

namespace {

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The code point of the well-formed UTF-8 sequence.
std::uint32_t codePointOf(std::string_view sequence) {
  const auto at = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return at(0);
  // The mask drops the length bits of the first byte: for c2 85 it is 0x7f >> 2 = 0x1f, giving 2,
  // then (2 << 6) | 5 = 0x85.
  std::uint32_t point = at(0) & (0x7fu >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) point = (point << 6) | (at(k) & 0x3fu);
  return point;
}

void appendEscape(std::string& text, std::uint32_t unit) {
  static const char digits[] = "0123456789abcdef";
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(unit >> shift) & 0xf];
}

}  // namespace

std::string terminalSafeJson(std::string_view json) {
  std::string safe;
  safe.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const std::size_t length = utf8Length(json.substr(i));
    // A byte that starts no character passes as it is; a dump never has one.
    const std::string_view sequence = json.substr(i, length == 0 ? 1 : length);
    i += sequence.size();
    // Below U+0080 only DEL is left to escape: a dump escapes the other controls.
    const bool hidden = length == 1 ? sequence[0] == '\x7f' : length > 1 && !isPlainName(sequence);
    if (!hidden) {
      safe.append(sequence);
      continue;
    }
    const std::uint32_t point = codePointOf(sequence);
    if (point < 0x10000) {
      appendEscape(safe, point);
    } else {
      // U+E0001 less 0x10000 is 0xd0001: its upper bits, 0x340, give db40 and its low ten bits, 1,
      // give dc01.
      appendEscape(safe, 0xd800 + ((point - 0x10000) >> 10));
      appendEscape(safe, 0xdc00 + ((point - 0x10000) & 0x3ff));
    }
  }
  return safe;
}

std::string jsonText(const JsonValue& value, int indent) {
  return terminalSafeJson(value.dump(indent, ' ', false, JsonValue::error_handler_t::replace));
}

void addName(JsonValue& object, const std::string& key, const std::string& name) {
  if (isUtf8(name)) {
    object[key] = name;
    return;
  }
  object[key] = displayName(name);
  object[key + "Bytes"] = base64::encode(name);
}

JsonArrayWriter::JsonArrayWriter(std::ostream& out) : out_(out) {
  out_ << '[';
}

void JsonArrayWriter::add(const JsonValue& element) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  const std::string text = jsonText(element, 2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // On the last line end is npos, and substr takes all that is left.
    out_ << "  " << text.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) break;
    out_ << '\n';
    start = end + 1;
  }
}

void JsonArrayWriter::finish() {
  // Without elements the brackets meet on one line as "[]".
  out_ << (first_ ? "]\n" : "\n]\n");
  out_.flush();
}

}  // namespace gridtool
