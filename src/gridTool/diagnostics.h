#ifndef QUELLON_GRIDTOOL_DIAGNOSTICS_H
#define QUELLON_GRIDTOOL_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "level/levelRead.h"

// How quellon-grid shows a level's problems, in the forms compilers use so that people, editors
// and CI systems read them as they read gcc's: the text form (the location, the line quoted with
// a caret under the place), the concise one-line form and JSON.
namespace gridtool {

// "FILE:LINE:COLUMN: error: MESSAGE [code]", or "FILE: warning: MESSAGE [code]" for the whole
// file: the concise form, one line per problem. The file is shown as displayName shows it, so the
// line stays one line.
std::string problemLine(const std::string& file, const level::Problem& problem);
// "FILE: note: 12 more problems not shown (--max-problems)".
std::string omittedLine(const std::string& file, std::uint64_t omitted);

// The text form: the concise line, then, for a problem of a line, the line quoted after a gutter
// with its number and, under it, a caret at the place and '~' under the rest of the number or
// word it is about:
//
//   levels/a.grid:3:5: error: a number was expected, found '-'; ... [unreadable-line]
//       3 | 0 0 -1 0
//         |     ^~
//
// With `colour`, as gcc colours it (ANSI SGR, reset after each piece): the location bold, "error:"
// bold red, "warning:" bold magenta, "note:" bold cyan, the caret bold green. Ends with a line
// feed.
std::string problemText(const std::string& file, const level::Problem& problem, bool colour);
// omittedLine, coloured as problemText colours a note when asked, with its line feed.
std::string omittedText(const std::string& file, std::uint64_t omitted, bool colour);

// The problems of a level in the text form (problemText), those of `severity` only when given,
// then the count of those not kept; coloured when `colour` (the stream's Context flag) is set.
void printProblems(const level::Level& level, std::ostream& stream,
                   std::optional<level::Severity> severity = std::nullopt, bool colour = false);

// Text for a stream gathered into pieces, each written at once once it is full: standard error
// writes every insertion straight away, a system call for each problem's lines otherwise.
class PiecedStream {
 public:
  explicit PiecedStream(std::ostream& stream) : stream_(stream) {}
  PiecedStream(const PiecedStream&) = delete;
  PiecedStream& operator=(const PiecedStream&) = delete;
  // What is gathered is written first.
  ~PiecedStream() { flush(); }

  void add(std::string_view text);
  // Writes what is gathered.
  void flush();

 private:
  static constexpr std::size_t PieceBytes = 65536;
  std::ostream& stream_;
  std::string piece_;
};

// A line of a level made safe to show on a terminal, and where the caret goes under it.
struct QuotedLine {
  std::string text;
  // Whether the place is among the kept bytes; if not, no caret is drawn.
  bool caret = false;
  // The caret's position (0 is under the first character) and how many columns it spans.
  std::size_t caretColumn = 0;
  std::size_t caretWidth = 1;
};
// `bytes` (`cut`: the first bytes of a longer line) with the place at `column` (counted from 1)
// spanning `width` bytes. Control characters, bytes that are not UTF-8 and Unicode's format
// characters (a byte-order mark, bidirectional controls) are shown escaped as displayName
// escapes them (\r, \357\273\277), without its quotes; a tab becomes spaces to the next multiple
// of 8, so that the caret lines up under the place; a cut line ends with "...". Columns count
// characters: a wide character takes one.
QuotedLine quoteLine(std::string_view bytes, bool cut, std::uint64_t column, std::uint64_t width);

// A problem as one JSON object: "file" (as addName gives it), "line" and "column" (null for the
// whole file), "severity", "code", "message" and "text", the line's first bytes (null for the
// whole file; as addName gives a name that is not UTF-8, with "textBytes" beside it).
nlohmann::ordered_json problemJson(const std::string& file, const level::Problem& problem);

}  // namespace gridtool

#endif
