/*
 * Words each problem of a level as one line of English and, for a problem of a line, works out the
 * byte offset and width to point at. The line functions take positions from the GridLineParser
 * that read the line and measure spans in the kept text, which may end before the place in
 * question: a run there counts 0 bytes, which atLeastOne turns into a width of 1, and wordAt falls
 * back on the byte the parser found. The bricks' functions take a cell, some its place too, and
 * return text alone. Nothing here keeps state, and callers must pick the function that fits:
 * outsideReason, for one, assumes a coordinate really is out of range.
 */
#include "level/problemMessages.h"

#include <algorithm>
#include <limits>

#include "data/displayName.h"
#include "data/gridGeometry.h"
#include "level/brickNames.h"

namespace level {

namespace {

// Indexed by the parser's field number, 0 to 3, so the order must stay that of the numbers on a
// line.
constexpr const char* FieldNames[4] = {"row", "column", "category", "sub-category"};
constexpr const char* LineForm = "a line holds row column category sub-category";
// The longest stray word a message quotes.
constexpr std::size_t WordBytes = 24;

// The carriage return counts as blank: ignoredReason walks back over it to recognise CR-only line
// ends, and conflictReason trims it from the end of its span.
bool isBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// A '+' counts wherever it stands, so "+12" is a run of three bytes.
bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '+';
}

// How many bytes from `offset` of the kept text `pred` holds for; 0 past the kept text.
template <typename Pred>
std::size_t runAt(std::string_view text, std::uint64_t offset, Pred pred) {
  // The minimum is taken in 64 bits before the cast, so an offset past the kept text becomes
  // text.size() and the loop reads nothing.
  std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
  const std::size_t start = end;
  while (end < text.size() && pred(text[end])) ++end;
  return end - start;
}

std::uint64_t atLeastOne(std::size_t width) {
  return width == 0 ? 1 : width;
}

// The word at `offset` (up to a blank), cut to WordBytes and to whole UTF-8 characters; the byte
// `found` there when the kept text does not reach it.
std::string wordAt(std::string_view text, std::uint64_t offset, char found) {
  if (offset >= text.size()) return std::string(1, found);
  // Can be 0, when the byte at `offset` is itself blank; the return below then still quotes that
  // one byte.
  std::size_t length =
      std::min(runAt(text, offset, [](char c) { return !isBlankByte(c); }), WordBytes);
  // With a two-byte character at bytes 23 and 24, the cut at 24 falls on its continuation byte;
  // the length steps back to 23 and the whole character is dropped. A word that runs to the end of
  // the text is not tested, as word[length] would lie past it.
  const std::string_view word = text.substr(static_cast<std::size_t>(offset));
  // A cut word ends before the continuation bytes of its last character.
  if (length < word.size())
    while (length > 1 && (static_cast<unsigned char>(word[length]) & 0xC0) == 0x80) --length;
  return std::string(word.substr(0, std::max<std::size_t>(length, 1)));
}

}  // namespace

LineReason unreadableReason(const GridLineParser& parser, std::uint64_t lineNumber,
                            std::string_view text, bool cut) {
  using Fault = GridLineParser::Fault;
  const std::uint64_t offset = parser.faultOffset();
  const int field = parser.faultField();
  switch (parser.fault()) {
    case Fault::UnexpectedCharacter: {
      // Tested before the stray-word case, which would otherwise quote the mark's bytes as a word.
      // The mark can stand nowhere but at the very start of the file.
      if (lineNumber == 1 && offset == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        return {
            "the file starts with a UTF-8 byte-order mark, which the editor cannot read; "
            "save it without one",
            0, 3};
      }
      const std::string word = wordAt(text, offset, parser.faultByte());
      if (parser.faultByte() == '-') {
        return {"a number was expected, found '-'; the editor reads no negative numbers", offset,
                word.size()};
      }
      return {"a number was expected, found " + quotedName(word), offset, word.size()};
    }
    case Fault::SignWithoutDigit:
      // A zero byte or a blank gives nothing to quote, so the message stops after the '+'.
      if (parser.faultByte() == 0 || isBlankByte(parser.faultByte()))
        return {"a digit was expected after '+'", offset, 1};
      // The offset reported is that of the '+', while the word quoted starts one byte later.
      return {"a digit was expected after '+', found " +
                  quotedName(wordAt(text, offset + 1, parser.faultByte())),
              offset, 1};
    case Fault::NumberTooLarge: {
      const std::size_t digits = runAt(text, offset, isNumberByte);
      // The number is known in full if it ends inside the kept text or the line was not cut. In a
      // cut line of 80 kept bytes, digits from offset 70 to the end may go on, so "..." follows
      // them.
      const bool whole = digits != 0 && (offset + digits < text.size() || !cut);
      const std::string number =
          digits == 0 ? std::string("there")
                      : std::string(text.substr(static_cast<std::size_t>(offset), digits)) +
                            (whole ? "" : "...");
      // Row and column are held to 64 bits, category and sub-category to 32, so the limit quoted
      // is 18446744073709551615 or 4294967295.
      const std::uint64_t max = field < 2 ? std::numeric_limits<std::uint64_t>::max()
                                          : std::numeric_limits<std::uint32_t>::max();
      return {"the number " + number + " is too large for a " + FieldNames[field] + " (at most " +
                  std::to_string(max) + ")",
              offset, atLeastOne(digits)};
    }
    // Both leave the switch for the missing-number messages below, where `field` picks the
    // wording.
    case Fault::MissingNumber:
    case Fault::None:
      break;
  }
  // Without even a first number the line is called empty; field 2 instead gives "a third number,
  // the category, was expected".
  if (field == 0) return {std::string("the line is empty; ") + LineForm + "; remove it", offset, 1};
  static constexpr const char* Ordinals[4] = {"first", "second", "third", "fourth"};
  return {std::string("a ") + Ordinals[field] + " number, the " + FieldNames[field] +
              ", was expected; " + LineForm,
          offset, 1};
}

namespace {

// `count` must be at least 1, or count - 1 wraps.
std::string rangeText(const char* noun, std::uint64_t count) {
  return std::string(noun) + "s 0 to " + std::to_string(count - 1);
}

// The width of the number at `offset` of the line, or from there to the end of the number of
// field `last`.
std::uint64_t numberWidth(std::string_view text, const GridLineParser& parser, std::uint64_t offset,
                          int last) {
  // For "12 345" with offset 0 and `last` 1, the second number starts at 3 and has 3 bytes: 3 - 0
  // + 3 = 6. `offset` must not lie after that field's start.
  const std::uint64_t start = parser.fieldStart(last);
  return start - offset + atLeastOne(numberBytesAt(text, start));
}

}  // namespace

std::size_t numberBytesAt(std::string_view text, std::uint64_t offset) {
  return runAt(text, offset, isNumberByte);
}

LineReason outsideReason(const GridLine& line, const GridLineParser& parser,
                         std::string_view text) {
  const bool rowOut = line.row >= grid::Rows;
  const bool columnOut = line.column >= grid::Columns;
  // The span runs from the first number out of range to the last one: both numbers when both are
  // out, else the one at fault.
  const std::uint64_t start = parser.fieldStart(rowOut ? 0 : 1);
  const std::uint64_t width = numberWidth(text, parser, start, columnOut ? 1 : 0);
  if (rowOut && columnOut) {
    return {"row " + std::to_string(line.row) + " and column " + std::to_string(line.column) +
                " are outside the grid (" + rangeText("row", grid::Rows) + ", " +
                rangeText("column", grid::Columns) + ")",
            start, width};
  }
  if (rowOut) {
    return {"row " + std::to_string(line.row) + " is outside the grid (" +
                rangeText("row", grid::Rows) + ")",
            start, width};
  }
  return {"column " + std::to_string(line.column) + " is outside the grid (" +
              rangeText("column", grid::Columns) + ")",
          start, width};
}

// A carriage return before the ignored text: the file's lines end with CR only, and the
// editor's reader, which splits at line feeds, sees them all as one line.
LineReason ignoredReason(const GridLineParser& parser, std::string_view text) {
  const std::uint64_t start = parser.ignoredStart();
  bool carriageReturn = false;
  // Walks back over the blanks before the ignored text: in "0 1 2 3\r4 5 6 7" that text starts at
  // 8 and byte 7 is the carriage return. A start past the kept text skips the loop, as nothing
  // there can be read.
  for (std::size_t at = start <= text.size() ? static_cast<std::size_t>(start) : 0;
       at != 0 && isBlankByte(text[at - 1]); --at)
    carriageReturn = carriageReturn || text[at - 1] == '\r';
  if (carriageReturn) {
    return {
        "line ends are CR only: the editor reads the file as one line and ignores all "
        "after its first four numbers; turn each carriage return into a line feed "
        "(tr '\\r' '\\n')",
        start, 1};
  }
  // The span covers the first ignored word, not the whole rest of the line.
  return {"the editor ignores the text after the fourth number", start,
          atLeastOne(runAt(text, start, [](char c) { return !isBlankByte(c); }))};
}

LineReason duplicateReason(const GridLine& line, std::uint64_t earlier,
                           const GridLineParser& parser, std::string_view text) {
  // Spans row through column, the two numbers that name the cell set twice.
  const std::uint64_t start = parser.fieldStart(0);
  return {placeText(line.row, line.column) + " is also set on line " + std::to_string(earlier) +
              "; this later line wins",
          start, numberWidth(text, parser, start, 1)};
}

LineReason emptyCellReason(const GridLine& line, const GridLineParser& parser,
                           std::string_view text) {
  const std::uint64_t start = parser.fieldStart(2);
  return {"category 0 empties " + placeText(line.row, line.column) +
              "; the editor writes no line for an empty cell",
          start, numberWidth(text, parser, start, 2)};
}

namespace {

// A brick as the conflict's message names it, its pair beside its name.
std::string sideText(const BrickData& cell) {
  // Category 0 is an empty cell, so it is answered before any name is looked up.
  if (cell.category == 0) return "no brick";
  const std::string name = brickName(cell);
  if (kindOf(cell).brick == nullptr) return name;
  return name + " (" + pairText(cell) + ")";
}

// The brick's name and its pair, as the bricks' problems name it.
std::string namedPair(const BrickData& cell) {
  return brickName(cell) + " (" + pairText(cell) + ")";
}

}  // namespace

LineReason conflictReason(const GridLine& line, const BrickData& theirs,
                          const GridLineParser& parser, std::string_view text) {
  // `text` must reach at least to `start`, hence the whole line rather than an excerpt: the width
  // is end - start, unsigned, and would wrap otherwise.
  const std::uint64_t start = parser.ignoredStart();
  std::size_t end = text.size();
  while (end > start && isBlankByte(text[end - 1])) --end;
  const BrickData ours(line.category, line.subCategory);
  return {"a merge left a conflict at " + placeText(line.row, line.column) + ": this side has " +
              sideText(ours) + ", the other side has " + sideText(theirs) +
              "; keep one and remove the text after the fourth number (saving in the editor "
              "keeps this side's)",
          start, atLeastOne(end - static_cast<std::size_t>(start))};
}

std::string cannotOpenMessage(const std::string& reason) {
  return "cannot read the file: " + reason;
}

std::string tooLargeMessage() {
  return "the file is larger than this tool reads (more than " + std::to_string(GridFileSizeLimit) +
         " bytes); it stopped reading there";
}

std::string emptyLevelMessage() {
  return "the level holds no brick";
}

std::string unknownBrickMessage(const BrickData& cell, const BrickPacks& packs) {
  const std::string listed = "; `quellon-grid bricks` lists the catalogue";
  // Categories count from 1 and the vector from 0, so category 5 is at index 4. Category 0 must
  // not come here: it would pass this test and wrap the index below.
  if (cell.category > packs.categories.size())
    return "category " + std::to_string(cell.category) + " does not exist" + listed;
  // Sub-categories count from 0, so 8 images give "0 to 7"; none at all is worded apart, since
  // images - 1 would wrap.
  const std::size_t images = packs.categories[cell.category - 1].size();
  return "sub-category " + std::to_string(cell.subCategory) + " does not exist in category " +
         std::to_string(cell.category) + ", " + categoryTitle(cell.category) + ", " +
         (images == 0 ? std::string("which has none")
                      : "whose sub-categories are 0 to " + std::to_string(images - 1)) +
         listed;
}

std::string leftHalfInLastColumnMessage(const BrickData& cell, std::uint64_t row,
                                        std::uint64_t column) {
  return "left half of " + namedPair(cell) + " in the last column, " + placeText(row, column) +
         ", has no right half; the editor places a two-cell brick so in the last column";
}

std::string leftHalfAloneMessage(const BrickData& cell, std::uint64_t row, std::uint64_t column) {
  // The halves of a two-cell brick are neighbours in one category: the right half has the left
  // one's sub-category plus 1.
  const BrickData rightHalf(cell.category, cell.subCategory + 1);
  return "left half of " + namedPair(cell) + " at " + placeText(row, column) +
         " without its right half (" + pairText(rightHalf) + ") in column " +
         std::to_string(column + 1);
}

std::string rightHalfAloneMessage(const BrickData& cell, std::uint64_t row, std::uint64_t column) {
  // The cell must be a right half, so its sub-category is at least 1 and the subtraction cannot
  // wrap.
  const BrickData leftHalf(cell.category, cell.subCategory - 1);
  // Column 0 has no column before it to number, so the message says "to its left" instead of
  // computing column - 1.
  return "right half of " + namedPair(cell) + " at " + placeText(row, column) +
         " without its left half (" + pairText(leftHalf) + ")" +
         (column == 0 ? std::string(" to its left") : " in column " + std::to_string(column - 1));
}

}  // namespace level
