#ifndef QUELLON_GRIDTOOL_JSONOUTPUT_H
#define QUELLON_GRIDTOOL_JSONOUTPUT_H

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

// The JSON quellon-grid prints: valid JSON that keeps every file name and is safe to show on a
// terminal.
namespace gridtool {

// JSON values keep their keys in the order they are written in.
using JsonValue = nlohmann::ordered_json;

// The JSON text (a dump, UTF-8) with every character a terminal would obey or hide written as a
// \uXXXX escape, a pair of them (a surrogate pair) above U+FFFF: DEL, the C1 controls U+0080 to
// U+009F, Unicode's format characters (category Cf: bidirectional controls, zero-width
// characters, the soft hyphen, tags...) and its line and paragraph separators, the characters
// displayName quotes. A JSON parser reads back the same strings; the text stays valid JSON.
std::string terminalSafeJson(std::string_view json);
// The value dumped with `indent` (as nlohmann's dump, bytes that are not UTF-8 replaced by
// U+FFFD) and made terminal-safe: how every JSON the program prints is written.
std::string jsonText(const JsonValue& value, int indent);

// Sets object[key] to a file name: the name itself when it is UTF-8; else its display form, and
// beside it object[key + "Bytes"], the name's bytes in base64, so that no name is lost. Names
// are given as displayName shows them, so that two different names never print the same and
// nothing that is not UTF-8 reaches the document.
void addName(JsonValue& object, const std::string& key, const std::string& name);

// One JSON array written element by element as each is known, laid out as a whole array dumped
// at once would be.
class JsonArrayWriter {
 public:
  explicit JsonArrayWriter(std::ostream& out);
  void add(const JsonValue& element);
  // Closes the array and flushes the stream.
  void finish();

 private:
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace gridtool

#endif
