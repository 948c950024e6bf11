// How quellon-grid tells where and why a line is wrong: the grid line parser's places, and check's
// text form (the line quoted with a caret), concise form, JSON and colour, run as a process, on a
// pipe and on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/gridLine.h"
#include "gridToolProcess.h"

namespace {

using gridtooltest::GridTool;
using gridtooltest::Outcome;
using Fault = GridLineParser::Fault;

// ---------------------------------------------------------------------------------------------
// The parser: where and why it refuses a line, and where the fields and ignored text begin,
// whatever pieces the line comes in.

struct PlaceCase {
  const char* name;
  std::string line;
  // Fault::None marks a line the parser must accept; such a row uses starts, and offset if text
  // follows the numbers. With another value the row uses offset, field and byte instead.
  Fault fault;
  std::uint64_t offset;  // of the fault, or of the ignored text for a readable line
  int field;             // faultField() for a refused line
  // 0 where the line ends before a byte can be blamed, as in "1 2 3 +" or "0 1 1". For a number
  // too large it is the digit that passes the limit: 18446744073709551615 still fits a row, so in
  // 18446744073709551616 it is the last '6'.
  char byte;             // faultByte() for a refused line
  // Empty by default, so that refused rows can leave it out. A readable row must give all four
  // starts, because the test indexes 0 to 3 without a check.
  std::vector<std::uint64_t> starts = {};  // fieldStart(0..3) for a readable line
};

// Offsets count bytes from 0. A field starts at its sign, if it has one, and tab, \v and \f
// separate fields as a space does: in " \t+1\v+22  3\f4" the fields start at 2, 5, 10 and 12. A
// number too large is placed at its start, sign included (4 in "0 0 +4294967296 0"), while a
// missing number is placed at the end of the line, after trailing blanks: 5 for "0 1 1" and 7 for
// "0 1 1  ".
const PlaceCase placeCases[] = {
    {"readable", "1 2 3 4", Fault::None, 0, 0, 0, {0, 2, 4, 6}},
    {"blanks and signs", " \t+1\v+22  3\f4", Fault::None, 0, 0, 0, {2, 5, 10, 12}},
    {"ignored text", "1 2 3 4 # x", Fault::None, 8, 0, 0, {0, 2, 4, 6}},
    {"text right after the fourth number", "1 2 3 4x", Fault::None, 7, 0, 0, {0, 2, 4, 6}},
    {"minus", "0 0 -1 0", Fault::UnexpectedCharacter, 4, 2, '-'},
    {"stray word", "3 abc 1 0", Fault::UnexpectedCharacter, 2, 1, 'a'},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "0 0 1 0",
     Fault::UnexpectedCharacter, 0, 0, '\xEF'},
    {"character ending a number", "1 2x 3 4", Fault::UnexpectedCharacter, 3, 2, 'x'},
    {"sign and a letter", "1 +x 3 4", Fault::SignWithoutDigit, 2, 1, 'x'},
    {"sign at the end", "1 2 3 +", Fault::SignWithoutDigit, 6, 3, 0},
    {"sign and a blank", "+ 2 3 4", Fault::SignWithoutDigit, 0, 0, ' '},
    {"row too large", "  18446744073709551616 0 1 0", Fault::NumberTooLarge, 2, 0, '6'},
    {"largest row", "18446744073709551615 0 1 0", Fault::None, 0, 0, 0, {0, 21, 23, 25}},
    {"category too large", "0 0 +4294967296 0", Fault::NumberTooLarge, 4, 2, '6'},
    {"sub-category missing", "0 1 1", Fault::MissingNumber, 5, 3, 0},
    {"sub-category missing after blanks", "0 1 1  ", Fault::MissingNumber, 7, 3, 0},
    {"empty line", "", Fault::MissingNumber, 0, 0, 0},
};

// Runs each row once for each piece size from one byte up to the whole line, with a new parser
// each time. A number, a sign and its digit, or a byte-order mark is thus split at different
// points, and the answers must not depend on where the cuts fall.
TEST(GridLinePlaces, TellWhereAndWhyInPiecesOfEverySize) {
  for (const PlaceCase& c : placeCases) {
    SCOPED_TRACE(c.name);
    const std::string& line = c.line;
    // The lower bound of 1 lets the empty line run once too. Its feed loop then does nothing, and
    // finish alone has to report the missing number.
    for (std::size_t piece = 1; piece <= std::max<std::size_t>(line.size(), 1); ++piece) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      GridLineParser parser;
      // The last piece is cut at the end of the line: "0 1 1" in pieces of 2 is fed as bytes 0 to
      // 2, 2 to 4 and 4 to 5, the end not included.
      for (std::size_t at = 0; at < line.size(); at += piece)
        parser.feed(line.data() + at, line.data() + std::min(line.size(), at + piece));
      GridLine read;
      // Some faults can be known only here. After "1 2 3 +" or "0 1 1" another piece could still
      // bring the digit or the number, so the parser has to be told that the line is over.
      const bool readable = parser.finish(read);
      EXPECT_EQ(readable, c.fault == Fault::None);
      EXPECT_EQ(parser.fault(), c.fault);
      if (!readable) {
        EXPECT_EQ(parser.faultOffset(), c.offset);
        EXPECT_EQ(parser.faultField(), c.field);
        EXPECT_EQ(parser.faultByte(), c.byte);
        // A refused row has no starts, so going on to the loop below would index an empty vector.
        continue;
      }
      for (int field = 0; field < 4; ++field)
        EXPECT_EQ(parser.fieldStart(field), c.starts[static_cast<std::size_t>(field)]) << field;
      // Rows without ignored text hold 0 in offset, which means nothing there, so the offset is
      // compared only when the parser reports such text.
      if (parser.hasIgnoredText()) {
        EXPECT_EQ(parser.ignoredStart(), c.offset);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// check's three forms for a table of broken lines, one row per reason. Each level holds one
// problem; "14 0 1 0" is a sound brick that keeps the level from being empty.

struct FormCase {
  const char* name;
  // The whole content of c.grid, line ends included. It must give exactly one problem, since the
  // test asserts a JSON array of one element.
  std::string level;
  // What `check c.grid` prints: the text form.
  std::string text;
  // The line's bytes JSON must give back ("text"); empty for a problem of the whole file.
  std::string lineBytes;
};

// Columns count the line's bytes from 1, while the caret follows the line as it is shown. In
// "\t0\t-1 0 0" the minus is the fourth byte, so the place says column 4, but the tabs widen to
// stops of 8 and the caret stands under position 16, counted from 0. An escaped byte takes four
// characters, so a three-byte control gets a mark 12 wide. In the CR-only level "\r" is shown as
// two characters: column 10, yet ten characters before the caret instead of nine.
const FormCase formCases[] = {
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "0 0 1 0\n14 0 1 0\n",
     "c.grid:1:1: error: the file starts with a UTF-8 byte-order mark, which the editor cannot "
     "read; save it without one [unreadable-line]\n"
     "    1 | \\357\\273\\2770 0 1 0\n"
     "      | ^~~~~~~~~~~~\n",
     "\xEF\xBB\xBF"
     "0 0 1 0"},
    {"negative number", "14 0 1 0\n0 0 -1 0\n",
     "c.grid:2:5: error: a number was expected, found '-'; the editor reads no negative numbers "
     "[unreadable-line]\n"
     "    2 | 0 0 -1 0\n"
     "      |     ^~\n",
     "0 0 -1 0"},
    {"20-digit number", "14 0 1 0\n99999999999999999999 0 1 0\n",
     "c.grid:2:1: error: the number 99999999999999999999 is too large for a row (at most "
     "18446744073709551615) [unreadable-line]\n"
     "    2 | 99999999999999999999 0 1 0\n"
     "      | ^~~~~~~~~~~~~~~~~~~~\n",
     "99999999999999999999 0 1 0"},
    {"category past 32 bits", "14 0 1 0\n0 0 4294967296 0\n",
     "c.grid:2:5: error: the number 4294967296 is too large for a category (at most 4294967295) "
     "[unreadable-line]\n"
     "    2 | 0 0 4294967296 0\n"
     "      |     ^~~~~~~~~~\n",
     "0 0 4294967296 0"},
    {"stray word", "14 0 1 0\n3 abc 1 0\n",
     "c.grid:2:3: error: a number was expected, found 'abc' [unreadable-line]\n"
     "    2 | 3 abc 1 0\n"
     "      |   ^~~\n",
     "3 abc 1 0"},
    {"sign without a digit", "14 0 1 0\n0 +x 1 0\n",
     "c.grid:2:3: error: a digit was expected after '+', found 'x' [unreadable-line]\n"
     "    2 | 0 +x 1 0\n"
     "      |   ^\n",
     "0 +x 1 0"},
    {"missing sub-category", "14 0 1 0\n0 1 1\n",
     "c.grid:2:6: error: a fourth number, the sub-category, was expected; a line holds row column "
     "category sub-category [unreadable-line]\n"
     "    2 | 0 1 1\n"
     "      |      ^\n",
     "0 1 1"},
    {"empty line", "14 0 1 0\n\n",
     "c.grid:2:1: error: the line is empty; a line holds row column category sub-category; remove "
     "it [unreadable-line]\n"
     "    2 |\n"
     "      | ^\n",
     ""},
    {"terminal escape in a word", "14 0 1 0\n3 \033[31m 1 0\n",
     "c.grid:2:3: error: a number was expected, found \"\\033[31m\" [unreadable-line]\n"
     "    2 | 3 \\033[31m 1 0\n"
     "      |   ^~~~~~~~\n",
     "3 \033[31m 1 0"},
    {"byte that is not UTF-8", "14 0 1 0\n3 \xFF 1 0\n",
     "c.grid:2:3: error: a number was expected, found \"\\377\" [unreadable-line]\n"
     "    2 | 3 \\377 1 0\n"
     "      |   ^~~~\n",
     "3 \xFF 1 0"},
    {"bidi control before the place", "14 0 1 0\n0\xE2\x80\xAE 0 1 0\n",
     "c.grid:2:2: error: a number was expected, found \"\\342\\200\\256\" [unreadable-line]\n"
     "    2 | 0\\342\\200\\256 0 1 0\n"
     "      |  ^~~~~~~~~~~~\n",
     "0\xE2\x80\xAE 0 1 0"},
    {"tabs before the place", "14 0 1 0\n\t0\t-1 0 0\n",
     "c.grid:2:4: error: a number was expected, found '-'; the editor reads no negative numbers "
     "[unreadable-line]\n"
     "    2 |         0       -1 0 0\n"
     "      |                 ^~\n",
     "\t0\t-1 0 0"},
    {"place past the kept bytes", "14 0 1 0\n" + std::string(100, ' ') + "x 1 0\n",
     // The line is cut at 80 bytes: no caret can point at column 101.
     "c.grid:2:101: error: a number was expected, found 'x' [unreadable-line]\n"
     "    2 | " +
         std::string(80, ' ') + "...\n",
     std::string(80, ' ')},
    {"row outside", "14 0 1 0\n15 0 1 0\n",
     "c.grid:2:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]\n"
     "    2 | 15 0 1 0\n"
     "      | ^~\n",
     "15 0 1 0"},
    {"column outside", "14 0 1 0\n0 +25 1 0\n",
     "c.grid:2:3: error: column 25 is outside the grid (columns 0 to 19) [outside-grid]\n"
     "    2 | 0 +25 1 0\n"
     "      |   ^~~\n",
     "0 +25 1 0"},
    {"both outside", "14 0 1 0\n15 20 1 0\n",
     "c.grid:2:1: error: row 15 and column 20 are outside the grid (rows 0 to 14, columns 0 to "
     "19) [outside-grid]\n"
     "    2 | 15 20 1 0\n"
     "      | ^~~~~\n",
     "15 20 1 0"},
    {"unknown category", "14 0 1 0\n0 2 9 0\n",
     "c.grid:2:5: error: category 9 does not exist; `quellon-grid bricks` lists the catalogue "
     "[unknown-brick]\n"
     "    2 | 0 2 9 0\n"
     "      |     ^~~\n",
     "0 2 9 0"},
    {"unknown sub-category", "14 0 1 0\n0 3 1 90\n",
     "c.grid:2:5: error: sub-category 90 does not exist in category 1, Generic bricks, whose "
     "sub-categories are 0 to 3; `quellon-grid bricks` lists the catalogue [unknown-brick]\n"
     "    2 | 0 3 1 90\n"
     "      |     ^~~~\n",
     "0 3 1 90"},
    {"broken two-cell brick", "14 0 1 0\n0 5 2 4\n",
     "c.grid:2:5: error: left half of Silver brick (2:4) at row 0, column 5 without its right "
     "half (2:5) in column 6 [broken-two-cell-brick]\n"
     "    2 | 0 5 2 4\n"
     "      |     ^~~\n",
     "0 5 2 4"},
    {"duplicate cell", "14 0 1 0\n14 0 1 1\n",
     "c.grid:2:1: warning: row 14, column 0 is also set on line 1; this later line wins "
     "[duplicate-cell]\n"
     "    2 | 14 0 1 1\n"
     "      | ^~~~\n",
     "14 0 1 1"},
    {"empty cell line", "14 0 1 0\n2 7 0 0\n",
     "c.grid:2:5: warning: category 0 empties row 2, column 7; the editor writes no line for an "
     "empty cell [empty-cell-line]\n"
     "    2 | 2 7 0 0\n"
     "      |     ^\n",
     "2 7 0 0"},
    {"ignored text", "14 0 1 0\n3 4 1 0 # a note\n",
     "c.grid:2:9: warning: the editor ignores the text after the fourth number [ignored-text]\n"
     "    2 | 3 4 1 0 # a note\n"
     "      |         ^\n",
     "3 4 1 0 # a note"},
    {"CR-only line ends", "14 0 1 0\r3 4 1 0\r",
     "c.grid:1:10: warning: line ends are CR only: the editor reads the file as one line and "
     "ignores all after its first four numbers; turn each carriage return into a line feed "
     "(tr '\\r' '\\n') [ignored-text]\n"
     "    1 | 14 0 1 0\\r3 4 1 0\\r\n"
     "      |           ^\n",
     "14 0 1 0\r3 4 1 0\r"},
    {"empty level", "", "c.grid: warning: the level holds no brick [empty-level]\n", ""},
};

// "FILE:LINE:COLUMN: severity: MESSAGE [code]" split back into its parts.
struct ConciseParts {
  // The numbers stay text, and line and column stay empty where the place has none, as for a
  // problem of the whole file.
  std::string file, line, column, severity, message, code;
};

// Takes one line without its line feed, in the full "place: severity: message [code]" shape. The
// results of find are not checked, so another shape would give wrong parts or throw from substr.
ConciseParts splitConcise(const std::string& line) {
  ConciseParts parts;
  // The first ": " ends the place, because the colons inside "c.grid:2:5" have no blank after
  // them. This holds as long as the file's name contains no ": ".
  const std::size_t severity = line.find(": ");
  std::string place = line.substr(0, severity);
  // The numbers are peeled off from the right, column first: "c.grid:2:5" gives column "5" and
  // leaves "c.grid:2", which gives line "2" and leaves "c.grid".
  for (std::string* part : {&parts.column, &parts.line}) {
    const std::size_t colon = place.rfind(':');
    // A bare file name has no colon, so the loop stops with both numbers empty and the name whole.
    if (colon == std::string::npos) break;
    *part = place.substr(colon + 1);
    place.resize(colon);
  }
  // A place with a single number, such as "c.grid:2", had it stored as the column in the first
  // round. It is the line, so the two change places; when both are empty the swap changes nothing.
  if (parts.line.empty()) std::swap(parts.line, parts.column);
  parts.file = place;
  // Searching forward from the severity finds the separator before the message, even if the
  // message holds a ": " of its own. For "c.grid:2:5: error: ..." severity is 10 and message is
  // 17, so the five characters from 12 on are "error".
  const std::size_t message = line.find(": ", severity + 2);
  parts.severity = line.substr(severity + 2, message - severity - 2);
  // Searched from the end, so that a " [" inside the message is not taken for the start of the
  // code.
  const std::size_t code = line.rfind(" [");
  parts.message = line.substr(message + 2, code - message - 2);
  // The 3 stands for the " [" before the code and the "]" after it, which is why the line must end
  // with the bracket.
  parts.code = line.substr(code + 2, line.size() - code - 3);
  return parts;
}

// Adds nothing to GridTool. It gives these tests a suite name, while file(), run() and the work
// directory come from the base.
class CheckForms : public GridTool {};

// One row's text form serves as the expected value for all three forms: whole for text, its first
// line for concise, and that line split into parts for JSON. Changing a message in the table
// therefore changes what all three must print.
TEST_F(CheckForms, TextConciseAndJsonForEveryReason) {
  for (const FormCase& c : formCases) {
    SCOPED_TRACE(c.name);
    // The same name for each row, so that the expected texts can all begin with "c.grid".
    file("c.grid", c.level);
    const Outcome text = run({"check", "c.grid"});
    EXPECT_EQ(text.out, c.text);
    // The expected status comes from the expected text: 1 if it reports an error, 0 if it holds
    // warnings alone, such as a duplicate cell or an empty level.
    EXPECT_EQ(text.status, c.text.find(": error: ") != std::string::npos ? 1 : 0);

    // The concise form is the text form's first line.
    const Outcome concise = run({"check", "--format", "concise", "c.grid"});
    // The + 1 keeps the line feed, since the concise output is compared to the last byte.
    const std::string first = c.text.substr(0, c.text.find('\n') + 1);
    EXPECT_EQ(concise.out, first);
    EXPECT_EQ(concise.status, text.status);

    const Outcome json = run({"check", "--format", "json", "c.grid"});
    const nlohmann::json array = nlohmann::json::parse(json.out);
    // An assertion that ends the test, because array[0] below must exist. The rows after a failing
    // one are then not run.
    ASSERT_EQ(array.size(), 1u) << json.out;
    const nlohmann::json& problem = array[0];
    // The line feed is cut off here, as splitConcise expects "]" to be the last character.
    const ConciseParts parts = splitConcise(first.substr(0, first.size() - 1));
    EXPECT_EQ(problem["file"], parts.file);
    EXPECT_EQ(problem["severity"], parts.severity);
    EXPECT_EQ(problem["code"], parts.code);
    EXPECT_EQ(problem["message"].get<std::string>(), parts.message);
    // A problem of the whole file has no place in it, so JSON must say null for line, column and
    // text rather than leave the keys out or give 0. There are no line bytes to compare either.
    if (parts.line.empty()) {
      EXPECT_TRUE(problem["line"].is_null());
      EXPECT_TRUE(problem["column"].is_null());
      EXPECT_TRUE(problem["text"].is_null());
      continue;
    }
    // JSON holds numbers and the concise line holds digits, so the number is turned into text to
    // compare them.
    EXPECT_EQ(std::to_string(problem["line"].get<std::uint64_t>()), parts.line);
    EXPECT_EQ(std::to_string(problem["column"].get<std::uint64_t>()), parts.column);
    // The line's bytes, from "text" or, for a line that is not UTF-8, from "textBytes".
    const std::string bytes =
        problem.contains("textBytes")
            ? gridtooltest::fromBase64(problem["textBytes"].get<std::string>())
            : problem["text"].get<std::string>();
    // Compared as raw bytes, not as the text form shows them: the escape byte that text prints as
    // \033 must come back as one byte. The long line comes back cut to its first 80 bytes.
    EXPECT_EQ(bytes, c.lineBytes);
  }
}

TEST_F(CheckForms, ManyFilesKeepTheirOrderAndNotes) {
  file("a.grid", "14 0 1 0\n0 0 -1 0\n15 0 1 0\n");
  file("b.grid", "14 0 1 0\n3 4 1 0 x\n");
  const Outcome result = run({"--max-problems", "1", "check", "a.grid", "b.grid"});
  EXPECT_EQ(result.out,
            "a.grid:2:5: error: a number was expected, found '-'; the editor reads no negative "
            "numbers [unreadable-line]\n"
            "    2 | 0 0 -1 0\n"
            "      |     ^~\n"
            "a.grid: note: 1 more problem not shown (--max-problems)\n"
            "b.grid:2:9: warning: the editor ignores the text after the fourth number "
            "[ignored-text]\n"
            "    2 | 3 4 1 0 x\n"
            "      |         ^\n");
  // The summary goes to standard error and counts the problems that were not shown too: the second
  // error of a.grid makes it 2 errors, not 1.
  EXPECT_EQ(result.err, "2 errors and 1 warning in 2 of 2 files\n");
  const Outcome json = run({"--max-problems", "1", "check", "--format", "json", "a.grid"});
  const nlohmann::json array = nlohmann::json::parse(json.out);
  // One problem and the note about the other, which in JSON is an element of the same array. The
  // assertion guards array[1] below.
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[1]["code"], "more-problems");
  EXPECT_TRUE(array[1]["column"].is_null());
  EXPECT_TRUE(array[1]["text"].is_null());
}

// ---------------------------------------------------------------------------------------------
// The problem limit: --max-problems N takes a level's first N problems as check lists them,
// errors and warnings alike, a problem of the whole file always among them (listed last); each
// command prints those of them it reports (render, info, diff, fmt and convert their errors), and
// one note counts the problems past the N. Every form and command keeps to it.

// Levels of the limit's cases: problems of every kind interleaved, as check lists them.
const std::pair<const char*, const char*> LimitLevels[] = {
    // duplicate-cell (2), unknown-brick (3), empty-cell-line (4), broken-two-cell-brick (5),
    // ignored-text (6): a level the editor opens.
    {"mixed.grid", "0 0 1 0\n0 0 1 0\n0 4 9 0\n1 1 0 0\n2 3 2 6\n3 3 1 0 x\n"},
    // empty-cell-line (1), duplicate-cell and empty-cell-line (2), empty-level (the file).
    {"blank.grid", "0 0 0 0\n0 0 0 0\n"},
    // unreadable-line (1), empty-cell-line (2), outside-grid (3), unreadable-line (4): lines the
    // editor refuses, so no empty-level though no brick was read.
    {"refused.grid", "bad\n0 0 0 0\n15 0 1 0\nx\n"},
    {"bom.grid",
     "\xEF\xBB\xBF"
     "0 0 1 0\n"},
    {"good.grid", "0 0 1 0\n"},
};

// Each problem a stream shows, "FILE:LINE:COLUMN code" ("FILE:LINE code" without a column,
// "FILE code" for the whole file), and each note of the problems not shown, "FILE note N": from
// the text and concise forms, check's JSON, or the gallery's page. Every other line is left out
// (quoted lines, carets, summaries, the commands' own lines).
std::vector<std::string> shownProblems(const std::string& stream) {
  std::vector<std::string> shown;
  // rfind with position 0 is a test of how the stream starts: it looks at the first byte alone
  // instead of searching the whole stream.
  if (stream.rfind("[", 0) == 0) {
    for (const nlohmann::json& problem : nlohmann::json::parse(stream)) {
      std::string place = problem["file"].get<std::string>();
      if (problem["severity"] == "note") {
        const std::string message = problem["message"];
        // The count is the first word of the note's message: "2 more problems ..." gives
        // "mixed.grid note 2".
        shown.push_back(place + " note " + message.substr(0, message.find(' ')));
        continue;
      }
      // A null line or column adds nothing, so a problem of the whole file keeps the bare file
      // name, as "blank.grid empty-level".
      if (!problem["line"].is_null()) place += ":" + std::to_string(problem["line"].get<int>());
      if (!problem["column"].is_null()) place += ":" + std::to_string(problem["column"].get<int>());
      shown.push_back(place + " " + problem["code"].get<std::string>());
    }
    return shown;
  }
  // Gives what lies between the first `open` and the next `close` after it, or an empty string if
  // either is absent. The callers rely on that empty result to mean "not on this line".
  const auto between = [](const std::string& text, const std::string& open,
                          const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return std::string();
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(start + open.size(), end - start - open.size());
  };
  const auto endsWith = [](const std::string& text, const std::string& end) {
    // The size is tested first because the subtraction below is unsigned and would wrap round for
    // a text shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  const bool page = stream.rfind("<!DOCTYPE html>", 0) == 0;
  // On the gallery's page the file's name stands in a heading and not beside its problems, so it
  // is kept from line to line until the next heading.
  std::string file;
  std::istringstream lines(stream);
  for (std::string line; std::getline(lines, line);) {
    if (page) {
      if (line.find("<h2 id=") != std::string::npos) file = between(line, "-name\">", "</h2>");
      // The closing string stops before a plural "s", so one hidden problem and several are both
      // matched.
      const std::string more = between(line, "<li class=\"more\">and ", " more problem");
      if (!more.empty()) shown.push_back(file + " note " + more);
      if (line.rfind("<li class=\"error\">", 0) != 0 &&
          line.rfind("<li class=\"warning\">", 0) != 0)
        continue;
      // The page gives a line but no column, hence "mixed.grid:2 duplicate-cell" in the gallery's
      // cases. The number is empty for a problem of the whole file.
      const std::string number = between(line, "\">line ", ": ");
      // The code is taken from the last "<code>[" of the line, so that an earlier one is not
      // mistaken for it. An item without any makes substr throw, which fails the test instead of
      // passing over the item.
      shown.push_back(file + (number.empty() ? "" : ":" + number) + " " +
                      between(line.substr(line.rfind("<code>[")), "<code>[", "]</code></li>"));
      continue;
    }
    const std::string note = " more problem";
    // Both the start and the end of the note are asked for, so that another note, or a quoted line
    // that holds one of the two, is not counted.
    if (line.find(": note: ") != std::string::npos &&
        endsWith(line, " not shown (--max-problems)")) {
      shown.push_back(line.substr(0, line.find(": note: ")) + " note " +
                      between(line, ": note: ", note));
      continue;
    }
    // A problem's first line: its place (no blank in it), its severity, its message, its code.
    std::size_t severity = line.find(": error: ");
    if (severity == std::string::npos) severity = line.find(": warning: ");
    // A message without a bracketed code at its end is not a problem of a level, and neither are
    // carets and summaries, which have no severity in this form.
    if (severity == std::string::npos || !endsWith(line, "]")) continue;
    const std::string place = line.substr(0, severity);
    // A blank before the severity marks a sentence or a quoted line rather than a place, and
    // "quellon-grid" marks a message of the program itself.
    if (place.find(' ') != std::string::npos || place == "quellon-grid") continue;
    const std::size_t code = line.rfind(" [");
    shown.push_back(place + " " + line.substr(code + 2, line.size() - code - 3));
  }
  return shown;
}

// One command line with the limit it runs under, and the problems it must show in the short form
// that shownProblems gives, so that commands with different outputs can share one table.
struct LimitCase {
  const char* why;
  // After --max-problems N.
  std::vector<std::string> args;
  // Kept as text, since it is passed on as an argument. "0" means no limit.
  std::string limit;
  // The commands differ here: for a level with errors diff ends with 2 where the others end with
  // 1.
  int status;
  // What shownProblems finds in the stream the command prints its problems on.
  std::vector<std::string> shown;
  // Whether those are on standard output (else standard error).
  bool onOutput = false;
};

const LimitCase LimitCases[] = {
    {"check: the first N by line, errors and warnings alike",
     {"check", "mixed.grid"},
     "3",
     1,
     {"mixed.grid:2:1 duplicate-cell", "mixed.grid:3:5 unknown-brick",
      "mixed.grid:4:5 empty-cell-line", "mixed.grid note 2"},
     true},
    {"check, concise",
     {"check", "--format", "concise", "mixed.grid"},
     "3",
     1,
     {"mixed.grid:2:1 duplicate-cell", "mixed.grid:3:5 unknown-brick",
      "mixed.grid:4:5 empty-cell-line", "mixed.grid note 2"},
     true},
    {"check, JSON",
     {"check", "--format", "json", "mixed.grid"},
     "3",
     1,
     {"mixed.grid:2:1 duplicate-cell", "mixed.grid:3:5 unknown-brick",
      "mixed.grid:4:5 empty-cell-line", "mixed.grid note 2"},
     true},
    {"check: no limit",
     {"check", "--format", "concise", "mixed.grid"},
     "0",
     1,
     {"mixed.grid:2:1 duplicate-cell", "mixed.grid:3:5 unknown-brick",
      "mixed.grid:4:5 empty-cell-line", "mixed.grid:5:5 broken-two-cell-brick",
      "mixed.grid:6:9 ignored-text"},
     true},
    {"check: a problem of the whole file takes one of the N",
     {"check", "blank.grid"},
     "2",
     0,
     {"blank.grid:1:5 empty-cell-line", "blank.grid empty-level", "blank.grid note 2"},
     true},
    {"check, concise: the whole file's problem first among the N",
     {"check", "--format", "concise", "blank.grid"},
     "1",
     0,
     {"blank.grid empty-level", "blank.grid note 3"},
     true},
    {"check, JSON: the whole file's problem among the N",
     {"check", "--format", "json", "blank.grid"},
     "2",
     0,
     {"blank.grid:1:5 empty-cell-line", "blank.grid empty-level", "blank.grid note 2"},
     true},
    {"check: every problem of a level without bricks",
     {"check", "blank.grid"},
     "0",
     0,
     {"blank.grid:1:5 empty-cell-line", "blank.grid:2:1 duplicate-cell",
      "blank.grid:2:5 empty-cell-line", "blank.grid empty-level"},
     true},
    {"check: refused lines, no empty-level",
     {"check", "--format", "concise", "refused.grid"},
     "0",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid:2:5 empty-cell-line",
      "refused.grid:3:1 outside-grid", "refused.grid:4:1 unreadable-line"},
     true},
    {"check: refused lines, limited",
     {"check", "refused.grid"},
     "2",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid:2:5 empty-cell-line",
      "refused.grid note 2"},
     true},
    {"check: a byte-order mark, no empty-level",
     {"check", "--format", "json", "bom.grid"},
     "0",
     1,
     {"bom.grid:1:1 unreadable-line"},
     true},
    {"check: a file that cannot be opened, its one problem",
     {"check", "--format", "concise", "missing.grid"},
     "1",
     1,
     {"missing.grid cannot-open"},
     true},

    {"render: the errors of the first N",
     {"render", "mixed.grid", "-o", "l.png"},
     "3",
     1,
     {"mixed.grid:3:5 unknown-brick", "mixed.grid note 2"}},
    {"render: a level the editor cannot open",
     {"render", "refused.grid", "-o", "l.png"},
     "2",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid note 2"}},
    {"render: warnings only, not printed nor counted",
     {"render", "blank.grid", "-o", "l.png"},
     "2",
     0,
     {}},
    {"info: the errors of the first N",
     {"info", "mixed.grid"},
     "3",
     1,
     {"mixed.grid:3:5 unknown-brick", "mixed.grid note 2"}},
    {"info: a level the editor cannot open",
     {"info", "--format", "json", "refused.grid"},
     "2",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid note 2"}},
    {"info: warnings only", {"info", "blank.grid"}, "1", 0, {}},
    {"diff: the errors of the first N",
     {"diff", "good.grid", "mixed.grid"},
     "3",
     2,
     {"mixed.grid:3:5 unknown-brick", "mixed.grid note 2"}},
    {"diff: a level the editor cannot open",
     {"diff", "refused.grid", "good.grid"},
     "2",
     2,
     {"refused.grid:1:1 unreadable-line", "refused.grid note 2"}},
    {"fmt: the errors of the first N",
     {"fmt", "--check", "mixed.grid"},
     "4",
     1,
     {"mixed.grid:3:5 unknown-brick", "mixed.grid:5:5 broken-two-cell-brick", "mixed.grid note 1"}},
    {"fmt: a level the editor cannot open",
     {"fmt", "refused.grid"},
     "2",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid note 2"}},
    // convert's own problems: the bricks the catalogue does not list, placed as check places
    // them; it does not look for broken two-cell bricks.
    {"convert: the errors of the first N",
     {"convert", "mixed.grid", "l.tmj"},
     "3",
     1,
     {"mixed.grid:3:5 unknown-brick", "mixed.grid note 1"}},
    {"convert: every error",
     {"convert", "mixed.grid", "l.tmj"},
     "0",
     1,
     {"mixed.grid:3:5 unknown-brick"}},
    {"convert: a level the editor cannot open",
     {"convert", "refused.grid", "l.tmj"},
     "2",
     1,
     {"refused.grid:1:1 unreadable-line", "refused.grid note 2"}},
    {"gallery: the first N on the page",
     {"gallery", "mixed.grid", "-o", "-"},
     "3",
     1,
     {"mixed.grid:2 duplicate-cell", "mixed.grid:3 unknown-brick", "mixed.grid:4 empty-cell-line",
      "mixed.grid note 2"},
     true},
    {"gallery: the whole file's problem among the N",
     {"gallery", "blank.grid", "-o", "-"},
     "2",
     0,
     {"blank.grid:1 empty-cell-line", "blank.grid empty-level", "blank.grid note 2"},
     true},
    {"gallery: refused lines, no empty-level",
     {"gallery", "refused.grid", "bom.grid", "-o", "-"},
     "0",
     1,
     {"refused.grid:1 unreadable-line", "refused.grid:2 empty-cell-line",
      "refused.grid:3 outside-grid", "refused.grid:4 unreadable-line",
      "bom.grid:1 unreadable-line"},
     true},
};

TEST_F(CheckForms, TheProblemLimitCountsEveryProblemInEveryCommandAndForm) {
  // Written once for all the cases, so no command in the table may change these files.
  // missing.grid is left out of LimitLevels on purpose, as one case needs a file that cannot be
  // opened.
  for (const auto& [name, bytes] : LimitLevels) file(name, bytes);
  for (const LimitCase& c : LimitCases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"--max-problems", c.limit};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = run(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string& stream = c.onOutput ? result.out : result.err;
    // Compares the whole list, so a problem too many, one too few or two in the wrong order fails,
    // not just an absent one.
    EXPECT_EQ(shownProblems(stream), c.shown) << stream;
    // The files a command would write for a level with errors stay unwritten.
    std::filesystem::remove(work / "l.png");
  }
}

// show lists the lines it cannot read, and counts them alone against the limit.
TEST_F(CheckForms, ShowCountsTheLinesItCannotRead) {
  for (const auto& [name, bytes] : LimitLevels) file(name, bytes);
  const Outcome result = run({"--max-problems", "1", "show", "refused.grid"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "line 1: cannot be read: \"bad\"\n"
            "2 more lines that cannot be read not shown\n");
}

// Past SortedProblemLimit problems held, the lines' problems are handed on as found; the last
// place is held back for a problem of the whole file all the same.
TEST_F(CheckForms, PastThousandsOfProblemsTheWholeFileKeepsItsPlace) {
  std::string lines;
  // 3000 lines of category 0 on one cell: 5999 warnings, then empty-level.
  for (int line = 0; line < 3000; ++line) lines += "0 0 0 0\n";
  // Each of the 3000 lines warns of an empty cell, and all but the first also repeat the cell:
  // 3000 + 2999 = 5999. With the level's own empty-level that makes 6000.
  file("blank.grid", lines);
  // Both limits lie below the 6000 problems, so each run has to leave some out and still find room
  // for empty-level.
  for (const std::string limit : {"4097", "5000"}) {
    SCOPED_TRACE(limit);
    const Outcome result =
        run({"--max-problems", limit, "check", "--quiet", "--format", "concise", "blank.grid"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> shown = shownProblems(result.out);
    const std::size_t n = std::stoul(limit);
    // n problems and one note. The assertion also guards the indexes below, which count from the
    // end of the list.
    ASSERT_EQ(shown.size(), n + 1);
    // Eleven characters take in the colon, which shows that this entry belongs to a line. With
    // 4097 the entries 0 to 4095 are lines' problems, entry 4096 is empty-level, and the note
    // counts 6000 - 4097 = 1903.
    EXPECT_EQ(shown[n - 2].substr(0, 11), "blank.grid:");
    EXPECT_EQ(shown[n - 1], "blank.grid empty-level");
    EXPECT_EQ(shown[n], "blank.grid note " + std::to_string(6000 - n));
  }
}

// ---------------------------------------------------------------------------------------------
// Colour: as gcc colours it, only where the stream's choice says so.

const std::string coloured =
    "\033[1mc.grid:2:5:\033[0m \033[1;31merror:\033[0m a number was expected, found '-'; the "
    "editor reads no negative numbers [unreadable-line]\n"
    "    2 | 0 0 -1 0\n"
    "      |     \033[1;32m^~\033[0m\n"
    "\033[1mc.grid:3:9:\033[0m \033[1;35mwarning:\033[0m the editor ignores the text after the "
    "fourth number [ignored-text]\n"
    "    3 | 3 4 1 0 # x\n"
    "      |         \033[1;32m^\033[0m\n";
// The same output as `coloured` with the escape sequences taken out, so the two must be changed
// together.
const std::string plain =
    "c.grid:2:5: error: a number was expected, found '-'; the editor reads no negative numbers "
    "[unreadable-line]\n"
    "    2 | 0 0 -1 0\n"
    "      |     ^~\n"
    "c.grid:3:9: warning: the editor ignores the text after the fourth number [ignored-text]\n"
    "    3 | 3 4 1 0 # x\n"
    "      |         ^\n";
// One error and one warning, so that both severity colours appear: bold red and bold magenta, with
// the caret in bold green for both.
const std::string colourLevel = "14 0 1 0\n0 0 -1 0\n3 4 1 0 # x\n";

// Runs quellon-grid with a pseudo-terminal as its standard output and error (raw, so that line
// feeds stay as they are), in `cwd`, with `environment` set ("NAME" alone unsets it); gives what
// the terminal received.
Outcome runOnTerminal(const gridtooltest::fs::path& cwd, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
  termios raw{};
  cfmakeraw(&raw);
  int terminal = -1;
  // The child starts with the pseudo-terminal as its standard input, output and error and as its
  // controlling terminal; the parent gets the other end in `terminal`.
  const pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
  if (pid == 0) {
    // Done in the child, so the test process keeps its own environment for the tests that follow.
    gridtooltest::setEnvironment(environment);
    // _exit and not exit, here and after execv: the child is a copy of the test process and must
    // not run its exit handlers or flush its buffered output a second time.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> all{QUELLON_GRID_EXE, "--data", QUELLON_RUNTIME_DIR};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged from here until
    // execv. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The alarm outlives execv, so a program that hangs is ended by SIGALRM after 60 seconds and
    // waitpid below cannot wait for ever.
    alarm(60);
    execv(argv[0], argv.data());
    // Reached only if execv failed. 127 and the 126 above follow the shell's custom and differ
    // from the statuses the tests expect.
    _exit(127);
  }
  // The status -1 is what the caller sees if no child could be started, and it matches no expected
  // status.
  Outcome outcome{-1, {}, {}};
  if (pid < 0) return outcome;
  char buffer[4096];
  // The output is read before the child is waited for: a terminal holds a limited amount, and a
  // program blocked on writing to it would never end.
  for (;;) {
    pollfd wait{terminal, POLLIN, 0};
    // Gives up after 60 seconds without output, or if poll fails; what has arrived so far is still
    // returned.
    if (poll(&wait, 1, 60000) <= 0) break;
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      outcome.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO: the program closed the terminal's last descriptor
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed after the wait, because closing this end hangs up the terminal and could kill a child
  // still running with SIGHUP.
  close(terminal);
  // A program ended by a signal gives 128 plus the signal's number, as a shell does: the alarm
  // above, signal 14 on Linux, would show as 142.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST_F(CheckForms, ColourOnlyWhereChosen) {
  file("c.grid", colourLevel);
  // The same in all cases, since the summary is not coloured even when the problems are.
  const std::string summary = "1 error and 1 warning in 1 file\n";
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::string> environment;
    std::vector<std::string> options;
    bool colour;
  };
  // The two bare names unset variables that the machine running the tests may have set, and TERM
  // names a terminal that can show colour. Without this a case could pass or fail by the caller's
  // environment.
  const std::vector<std::string> clean{"NO_COLOR", "CLICOLOR_FORCE", "TERM=xterm"};
  const auto with = [&clean](std::vector<std::string> more) {
    // The case's own settings go after the clean ones, so that TERM=dumb follows TERM=xterm and
    // NO_COLOR=1 follows the entry that unsets it.
    more.insert(more.begin(), clean.begin(), clean.end());
    return more;
  };
  // The cases also fix which setting wins: --color beats what the stream would get by itself, and
  // NO_COLOR=1 beats CLICOLOR_FORCE=1. An empty NO_COLOR counts as not set, and CLICOLOR_FORCE=0
  // forces nothing.
  const Case cases[] = {
      {"a terminal", true, clean, {}, true},
      {"a terminal with NO_COLOR=1", true, with({"NO_COLOR=1"}), {}, false},
      {"a terminal with NO_COLOR empty", true, with({"NO_COLOR="}), {}, true},
      {"a terminal with TERM=dumb", true, with({"TERM=dumb"}), {}, false},
      {"a terminal with --color never", true, clean, {"--color", "never"}, false},
      {"a pipe", false, clean, {}, false},
      {"a pipe with --color always", false, clean, {"--color", "always"}, true},
      {"a pipe with CLICOLOR_FORCE=1", false, with({"CLICOLOR_FORCE=1"}), {}, true},
      {"a pipe with CLICOLOR_FORCE=0", false, with({"CLICOLOR_FORCE=0"}), {}, false},
      {"a pipe with CLICOLOR_FORCE=1 and NO_COLOR=1",
       false,
       with({"CLICOLOR_FORCE=1", "NO_COLOR=1"}),
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The colour options belong to the program and not to check, so they stand before the
    // command's name.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"check", "c.grid"});
    const std::string& problems = c.colour ? coloured : plain;
    if (c.terminal) {
      const Outcome result = runOnTerminal(work.path(), args, c.environment);
      EXPECT_EQ(result.status, 1);
      // On the terminal both streams arrive as one, the problems first and the summary after them;
      // on a pipe they are compared apart.
      EXPECT_EQ(result.out, problems + summary);
    } else {
      // runOnTerminal adds the data directory itself. This branch calls runProgram directly, to
      // pass the environment, and so has to add it here.
      args.insert(args.begin(), {"--data", QUELLON_RUNTIME_DIR});
      const Outcome result =
          gridtooltest::runProgram(QUELLON_GRID_EXE, args, work.path(), c.environment);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, problems);
      EXPECT_EQ(result.err, summary);
    }
  }
}

// PNG bytes would garble a terminal: a picture asked for on standard output is refused there, and
// nothing but the one message reaches the terminal.
using TerminalOutput = CheckForms;
// The alias gives the test a suite name of its own while the fixture class remains CheckForms.
TEST_F(TerminalOutput, APictureIsNotWrittenToATerminal) {
  file("c.grid", "0 0 1 0\n");
  const std::vector<std::string> commands[] = {{"render", "c.grid", "-o", "-"},
                                               {"thumbnail", "-s", "64", "c.grid", "-"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.front());
    const Outcome result = runOnTerminal(work.path(), args, {"NO_COLOR", "TERM=xterm"});
    // 2 marks a request that cannot be carried out, as opposed to the 1 that check gives for a
    // level with errors.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out,
              "quellon-grid: error: standard output is a terminal, which PNG bytes would garble; "
              "redirect it to a file ('> OUT.png') or give the file's name instead of '-'\n");
  }
}

// Asks for colour in the strongest way, with --color always, which does colour the text form even
// on a pipe. Forms meant for other programs to read must stay free of it.
TEST_F(CheckForms, ConciseAndJsonNeverColoured) {
  file("c.grid", colourLevel);
  for (const char* format : {"concise", "json"}) {
    SCOPED_TRACE(format);
    const Outcome result = run({"--color", "always", "check", "--format", format, "c.grid"});
    // The level itself holds no escape byte, so one found in the output could come only from
    // colouring.
    EXPECT_EQ(result.out.find('\033'), std::string::npos) << result.out;
  }
}

}  // namespace
