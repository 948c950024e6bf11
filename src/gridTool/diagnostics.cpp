#include "gridTool/diagnostics.h"

#include <algorithm>
#include <vector>

#include "data/displayName.h"
#include "gridTool/output.h"
#include "gridTool/terminal.h"

namespace gridtool {

using namespace level;

namespace {

// The colours gcc gives its diagnostics' pieces.
using sgr::Bold;
using sgr::Reset;
constexpr const char* Red = sgr::BoldRed;
constexpr const char* Magenta = sgr::BoldMagenta;
constexpr const char* Cyan = sgr::BoldCyan;
constexpr const char* Green = sgr::BoldGreen;

constexpr std::size_t TabStop = 8;
// The narrowest gutter, as gcc draws it: line numbers right-aligned in five columns.
constexpr std::size_t GutterWidth = 5;

std::string styled(const std::string& text, const char* style, bool colour) {
  return colour ? style + text + Reset : text;
}

// Appends the pieces, between `style` and Reset when `colour`. A problem's lines are made for
// each of millions of problems: appended to one string rather than made of temporaries.
template <typename... Pieces>
void appendStyled(std::string& text, const char* style, bool colour, const Pieces&... pieces) {
  if (colour) text += style;
  (text += ... += pieces);
  if (colour) text += Reset;
}

void appendHeadLine(std::string& text, const std::string& file, const Problem& problem,
                    bool colour) {
  const bool error = problem.severity == Severity::Error;
  const std::string lineNumber = problem.line != 0 ? ":" + std::to_string(problem.line) : "";
  const std::string columnNumber =
      problem.line != 0 && problem.column != 0 ? ":" + std::to_string(problem.column) : "";
  appendStyled(text, Bold, colour, displayName(file), lineNumber, columnNumber, ":");
  text += ' ';
  appendStyled(text, error ? Red : Magenta, colour, severityName(problem.severity), ":");
  text += ' ';
  text += problem.message;
  text += " [";
  text += codeName(problem.code);
  text += ']';
}

// One character (or a byte that starts none) as the quoted line shows it.
std::string shownCharacter(std::string_view character, bool utf8) {
  if (!utf8) return displayName(character).substr(1, 4);  // "\ooo" between its quotes
  if (character == "\"" || character == "\\") return std::string(character);
  std::string shown = displayName(character);
  // Left as it is, or put between quotes with its escapes.
  if (shown.size() >= 2 && shown.front() == '"' && shown.back() == '"' && shown != character)
    shown = shown.substr(1, shown.size() - 2);
  return shown;
}

}  // namespace

std::string problemLine(const std::string& file, const Problem& problem) {
  std::string text;
  appendHeadLine(text, file, problem, false);
  return text;
}

std::string omittedLine(const std::string& file, std::uint64_t omitted) {
  return displayName(file) + ": note: " + plural(omitted, "more problem") +
         " not shown (--max-problems)";
}

std::string omittedText(const std::string& file, std::uint64_t omitted, bool colour) {
  return styled(displayName(file) + ":", Bold, colour) + " " + styled("note:", Cyan, colour) + " " +
         plural(omitted, "more problem") + " not shown (--max-problems)\n";
}

QuotedLine quoteLine(std::string_view bytes, bool cut, std::uint64_t column, std::uint64_t width) {
  QuotedLine quoted;
  // The display column each byte starts at; the bytes of one character share their start.
  std::vector<std::size_t> starts(bytes.size() + 1, 0);
  std::size_t shownColumns = 0;
  quoted.text.reserve(bytes.size() + 3);
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      // Printable ASCII, nearly every byte of a level, stands as it is.
      starts[at] = shownColumns++;
      quoted.text += bytes[at++];
      continue;
    }
    const std::size_t length = utf8Length(bytes.substr(at));
    const std::size_t size = length == 0 ? 1 : length;
    std::string shown;
    std::size_t columns = 0;
    if (bytes[at] == '\t') {
      columns = TabStop - shownColumns % TabStop;
      shown.assign(columns, ' ');
    } else {
      shown = shownCharacter(bytes.substr(at, size), length != 0);
      // Escapes are ASCII, one column a byte; a character left as it is takes one column.
      columns = shown == bytes.substr(at, size) ? 1 : shown.size();
    }
    for (std::size_t k = 0; k < size; ++k) starts[at + k] = shownColumns;
    quoted.text += shown;
    shownColumns += columns;
    at += size;
  }
  starts[bytes.size()] = shownColumns;
  if (cut) quoted.text += "...";
  // A place past the kept bytes (a long line, cut) cannot be pointed at: no caret then. The end
  // of a whole line can, for what is missing there.
  if (column == 0) return quoted;
  const std::uint64_t offset = column - 1;
  if (offset > bytes.size() || (offset == bytes.size() && cut)) return quoted;
  const std::size_t begin = static_cast<std::size_t>(offset);
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>(offset + std::max<std::uint64_t>(width, 1), bytes.size()));
  quoted.caret = true;
  quoted.caretColumn = starts[begin];
  quoted.caretWidth = std::max<std::size_t>(end > begin ? starts[end] - starts[begin] : 1, 1);
  // A byte inside a character shares its start: the caret spans at least that character.
  return quoted;
}

std::string problemText(const std::string& file, const Problem& problem, bool colour) {
  std::string text;
  appendHeadLine(text, file, problem, colour);
  text += '\n';
  if (problem.line == 0) return text;
  const QuotedLine quoted =
      quoteLine(problem.excerpt, problem.excerptCut, problem.column, problem.width);
  std::string number = std::to_string(problem.line);
  if (number.size() < GutterWidth) number.insert(0, GutterWidth - number.size(), ' ');
  text += number;
  text += " |";
  if (!quoted.text.empty()) {
    text += ' ';
    text += quoted.text;
  }
  text += '\n';
  if (quoted.caret) {
    text.append(number.size(), ' ');
    text += " | ";
    text.append(quoted.caretColumn, ' ');
    if (colour) text += Green;
    text += '^';
    text.append(quoted.caretWidth - 1, '~');
    if (colour) text += Reset;
    text += '\n';
  }
  return text;
}

void printProblems(const Level& level, std::ostream& stream, std::optional<Severity> severity,
                   bool colour) {
  for (const Problem& problem : level.problems())
    if (!severity || problem.severity == *severity)
      stream << problemText(level.file, problem, colour);
  if (level.omitted() != 0) stream << omittedText(level.file, level.omitted(), colour);
}

void PiecedStream::add(std::string_view text) {
  piece_ += text;
  if (piece_.size() >= PieceBytes) flush();
}

void PiecedStream::flush() {
  if (piece_.empty()) return;
  stream_ << piece_;
  piece_.clear();
}

nlohmann::ordered_json problemJson(const std::string& file, const Problem& problem) {
  JsonValue object = JsonValue::object();
  addName(object, "file", file);
  const bool whole = problem.line == 0;
  object["line"] = whole ? JsonValue(nullptr) : JsonValue(problem.line);
  object["column"] = whole || problem.column == 0 ? JsonValue(nullptr) : JsonValue(problem.column);
  object["severity"] = severityName(problem.severity);
  object["code"] = codeName(problem.code);
  object["message"] = problem.message;
  if (whole) {
    object["text"] = nullptr;
  } else {
    addName(object, "text", problem.excerpt);
  }
  return object;
}

}  // namespace gridtool
