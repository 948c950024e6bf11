#include "level/levelCheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "level/brickNames.h"

namespace level {

namespace {

using catalogue::BrickPart;

constexpr const char* FieldNames[4] = {"row", "column", "category", "sub-category"};
constexpr const char* LineForm = "a line holds row column category sub-category";
// The longest stray word a message quotes.
constexpr std::size_t WordBytes = 24;

bool isBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '+';
}

// How many bytes from `offset` of the kept text `pred` holds for; 0 past the kept text.
template <typename Pred>
std::size_t runAt(std::string_view text, std::uint64_t offset, Pred pred) {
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
  std::size_t length =
      std::min(runAt(text, offset, [](char c) { return !isBlankByte(c); }), WordBytes);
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
      if (parser.faultByte() == 0 || isBlankByte(parser.faultByte()))
        return {"a digit was expected after '+'", offset, 1};
      return {"a digit was expected after '+', found " +
                  quotedName(wordAt(text, offset + 1, parser.faultByte())),
              offset, 1};
    case Fault::NumberTooLarge: {
      const std::size_t digits = runAt(text, offset, isNumberByte);
      const bool whole = digits != 0 && (offset + digits < text.size() || !cut);
      const std::string number =
          digits == 0 ? std::string("there")
                      : std::string(text.substr(static_cast<std::size_t>(offset), digits)) +
                            (whole ? "" : "...");
      const std::uint64_t max = field < 2 ? std::numeric_limits<std::uint64_t>::max()
                                          : std::numeric_limits<std::uint32_t>::max();
      return {"the number " + number + " is too large for a " + FieldNames[field] + " (at most " +
                  std::to_string(max) + ")",
              offset, atLeastOne(digits)};
    }
    case Fault::MissingNumber:
    case Fault::None:
      break;
  }
  if (field == 0) return {std::string("the line is empty; ") + LineForm + "; remove it", offset, 1};
  static constexpr const char* Ordinals[4] = {"first", "second", "third", "fourth"};
  return {std::string("a ") + Ordinals[field] + " number, the " + FieldNames[field] +
              ", was expected; " + LineForm,
          offset, 1};
}

namespace {

std::string rangeText(const char* noun, std::uint64_t count) {
  return std::string(noun) + "s 0 to " + std::to_string(count - 1);
}

std::uint64_t numberWidth(std::string_view text, const GridLineParser& parser, std::uint64_t offset,
                          int last) {
  const std::uint64_t start = parser.fieldStart(last);
  return start - offset + atLeastOne(numberBytesAt(text, start));
}

}  // namespace

std::size_t numberBytesAt(std::string_view text, std::uint64_t offset) {
  return runAt(text, offset, isNumberByte);
}

LineReason outsideReason(const GridLine& line, const GridLineParser& parser,
                         std::string_view text) {
  const bool rowOut = line.row >= GridRows;
  const bool columnOut = line.column >= GridColumns;
  const std::uint64_t start = parser.fieldStart(rowOut ? 0 : 1);
  const std::uint64_t width = numberWidth(text, parser, start, columnOut ? 1 : 0);
  if (rowOut && columnOut) {
    return {"row " + std::to_string(line.row) + " and column " + std::to_string(line.column) +
                " are outside the grid (" + rangeText("row", GridRows) + ", " +
                rangeText("column", GridColumns) + ")",
            start, width};
  }
  if (rowOut) {
    return {"row " + std::to_string(line.row) + " is outside the grid (" +
                rangeText("row", GridRows) + ")",
            start, width};
  }
  return {"column " + std::to_string(line.column) + " is outside the grid (" +
              rangeText("column", GridColumns) + ")",
          start, width};
}

// A carriage return before the ignored text: the file's lines end with CR only, and the
// editor's reader, which splits at line feeds, sees them all as one line.
LineReason ignoredReason(const GridLineParser& parser, std::string_view text) {
  const std::uint64_t start = parser.ignoredStart();
  bool carriageReturn = false;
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
  return {"the editor ignores the text after the fourth number", start,
          atLeastOne(runAt(text, start, [](char c) { return !isBlankByte(c); }))};
}

namespace {

std::string notHeldReason(const BrickData& cell, const BrickPacks& packs) {
  const std::string listed = "; `quellon-grid bricks` lists the catalogue";
  if (cell.category > packs.categories.size())
    return "category " + std::to_string(cell.category) + " does not exist" + listed;
  const std::size_t images = packs.categories[cell.category - 1].size();
  return "sub-category " + std::to_string(cell.subCategory) + " does not exist in category " +
         std::to_string(cell.category) + ", " + categoryTitle(cell.category) + ", " +
         (images == 0 ? std::string("which has none")
                      : "whose sub-categories are 0 to " + std::to_string(images - 1)) +
         listed;
}

// A half of a two-cell brick (`part`, from the catalogue) at (row, column) of a row of `cells`.
// The catalogue's halves of one brick are neighbouring sub-categories, so a half is matched by
// comparing its neighbour with the other half's pair.
void checkTwoCellBrick(const BrickData* cells, const BrickData& cell, BrickPart part,
                       std::uint64_t row, std::uint64_t column, std::uint64_t lineNumber,
                       std::vector<Problem>& found) {
  const auto same = [](const BrickData& a, const BrickData& b) {
    return a.category == b.category && a.subCategory == b.subCategory;
  };
  const auto name = [&cell] { return brickName(cell) + " (" + pairText(cell) + ")"; };
  if (part == BrickPart::LeftHalf) {
    const BrickData rightHalf(cell.category, cell.subCategory + 1);
    if (column + 1 == GridColumns) {
      found.push_back(
          {lineNumber, Severity::Warning, Code::BrokenTwoCellBrick,
           "left half of " + name() + " in the last column, " + placeText(row, column) +
               ", has no right half; the editor places a two-cell brick so in the last column"});
    } else if (!same(cells[column + 1], rightHalf)) {
      found.push_back(Problem{lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
                              "left half of " + name() + " at " + placeText(row, column) +
                                  " without its right half (" + pairText(rightHalf) +
                                  ") in column " + std::to_string(column + 1)});
    }
  } else if (part == BrickPart::RightHalf) {
    const BrickData leftHalf(cell.category, cell.subCategory - 1);
    if (column == 0 || !same(cells[column - 1], leftHalf)) {
      found.push_back(Problem{lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
                              "right half of " + name() + " at " + placeText(row, column) +
                                  " without its left half (" + pairText(leftHalf) + ")" +
                                  (column == 0 ? std::string(" to its left")
                                               : " in column " + std::to_string(column - 1))});
    }
  }
}

}  // namespace

void placeOnCell(const Level& level, std::uint64_t row, std::uint64_t column, Problem& problem) {
  const std::size_t index = static_cast<std::size_t>(row * GridColumns + column);
  problem.line = level.cellLines[index];
  if (level.cellSources.empty()) return;
  // The place is the brick on the line that set the cell.
  const Level::CellSource& source = level.cellSources[index];
  problem.excerpt.assign(source.text, source.length);
  problem.excerptCut = source.cut;
  problem.column = source.column;
  problem.width = source.brickEnd - (source.column - 1) +
                  atLeastOne(numberBytesAt(problem.excerpt, source.brickEnd));
}

void checkBricks(Level& level, const BrickPacks& packs) {
  if (!level.opened) {
    level.deliver();
    return;
  }
  // At most two per cell: kept whatever the limit until they are sorted among the others.
  std::vector<Problem> found;
  bool anyBrick = false;
  const std::vector<BrickData>& data = level.grid.getMatrix().data;
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    const BrickData* const cells = data.data() + row * GridColumns;
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = cells[column];
      if (cell.category == 0) continue;
      anyBrick = true;
      const std::uint64_t lineNumber =
          level.cellLines[static_cast<std::size_t>(row * GridColumns + column)];
      const std::size_t before = found.size();
      if (!packs.holds(cell))
        found.push_back(
            Problem{lineNumber, Severity::Error, Code::UnknownBrick, notHeldReason(cell, packs)});
      const BrickPart part = kindOf(cell).part;
      if (part != BrickPart::Whole)
        checkTwoCellBrick(cells, cell, part, row, column, lineNumber, found);
      for (std::size_t at = before; at != found.size(); ++at)
        placeOnCell(level, row, column, found[at]);
    }
  }
  // A level with lines the reader refused may well hold bricks the tool could not read.
  if (!anyBrick && level.editorOpensIt())
    found.push_back(Problem{0, Severity::Warning, Code::EmptyLevel, "the level holds no brick"});
  addProblems(level, std::move(found));
}

void addProblems(Level& level, std::vector<Problem> found) {
  for (const Problem& problem : found) level.count(problem.severity, problem.code);
  // Line problems in line order, in the order found within a line; the whole file's last.
  const auto key = [](const Problem& p) {
    return p.line == 0 ? std::numeric_limits<std::uint64_t>::max() : p.line;
  };
  const auto byLine = [&key](const Problem& a, const Problem& b) { return key(a) < key(b); };
  std::stable_sort(found.begin(), found.end(), byLine);
  if (level.streaming) {
    // The lines' problems were handed on as found: these follow them, kept as they were.
    for (Problem& problem : found) level.keep(std::move(problem));
    level.deliver();
    return;
  }
  for (Problem& problem : found)
    if ((level.options.keptCodes & Level::bit(problem.code)) != 0)
      level.problems.push_back(std::move(problem));
  std::stable_sort(level.problems.begin(), level.problems.end(), byLine);
  // The kept line problems were the first ones by line, so the first ones of all are among
  // them and these; the whole file's take their places first.
  const std::size_t limit = level.options.problemLimit;
  if (limit != 0) {
    const std::size_t wholeFile = static_cast<std::size_t>(
        std::count_if(level.problems.begin(), level.problems.end(),
                      [](const Problem& problem) { return problem.line == 0; }));
    const std::size_t wholeFileKept = std::min(wholeFile, limit);
    std::size_t linePlaces = limit - wholeFileKept;
    std::size_t wholeFilePlaces = wholeFileKept;
    std::vector<Problem> keptProblems;
    for (Problem& problem : level.problems) {
      std::size_t& places = problem.line != 0 ? linePlaces : wholeFilePlaces;
      if (places == 0) {
        ++level.omitted;
        continue;
      }
      --places;
      keptProblems.push_back(std::move(problem));
    }
    level.problems = std::move(keptProblems);
  }
  level.deliver();
}

bool packsDraw(const GridData& grid, const BrickPacks& packs) {
  for (const BrickData& cell : grid.getMatrix().data) {
    if (cell.category == 0 || !packs.holds(cell)) continue;
    const std::shared_ptr<const BrickImage>& image =
        packs.images[cell.category - 1][cell.subCategory];
    if (image && image->picture.empty()) return false;
  }
  return true;
}

Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options) {
  Level level = readLevel(path, options);
  checkBricks(level, packs);
  return level;
}

}  // namespace level
