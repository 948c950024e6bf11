#ifndef QUELLON_DATA_GRIDLINE_H
#define QUELLON_DATA_GRIDLINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// One line of a grid file: "row column category sub-category".
struct GridLine {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint32_t category = 0;
  std::uint32_t subCategory = 0;
};

// The rule by which a grid file line is read, shared by the editor's reader and the
// command-line tool: four unsigned decimal numbers (row, column, category, sub-category), read
// as the standard stream reads an unsigned number: blanks (space, tab, vertical tab, form feed,
// carriage return) skipped before each, then an optional '+' and the digits, the number ending
// at the first other character; whatever follows the fourth is ignored. A '-' (which the stream
// would turn into a huge number), any other character before the fourth number, a '+' without a
// digit right after it, a missing number or a value too large for its field (64 bits for row
// and column, 32 bits for category and sub-category) refuses the line. Whether the cell lies
// inside a grid is the caller's business.
//
// The parser takes one line in any number of pieces (without its line feed) and keeps only the
// numbers read so far and where each began, so a line of any length takes no memory. Make a
// fresh one per line.
//
// Places are byte offsets from the start of the line. Everything before a refusal, a field or the
// ignored text is blanks, '+' and digits, so such an offset + 1 is also the column in characters.
class GridLineParser {
 public:
  // Why a line is refused.
  enum class Fault : std::uint8_t {
    None,
    // A character that is no blank, '+' or digit where a number is expected (faultByte()).
    UnexpectedCharacter,
    // A '+' followed by no digit: faultByte() is the character after it, or 0 at the line's end.
    SignWithoutDigit,
    // The number of field faultField() does not fit its field; the place is where it starts.
    NumberTooLarge,
    // The line ends before field faultField(); the place is the line's end.
    MissingNumber,
  };

  // Takes the next piece of the line; false once the line is refused.
  bool feed(const char* p, const char* end);
  // The common line on a shorter path: four numbers of at most PlainDigits digits each,
  // separated by single spaces and ended by a line feed.
  static constexpr unsigned PlainDigits = 8;
  struct PlainLine {
    GridLine line;
    // Where the second, third and fourth numbers start (the first starts the line), and the
    // line's length without its line feed.
    std::uint32_t columnStart;
    std::uint32_t categoryStart;
    std::uint32_t subCategoryStart;
    std::uint32_t length;
  };
  // When [p, end) starts with a plain line, reads it as feed() and finish() would read it
  // without its line feed, and returns the byte after its line feed; null for any other line,
  // which feed() reads.
  static const char* readPlainLine(const char* p, const char* end, PlainLine& plain);
  // Makes this parser one that read the plain line: as a fresh parser is once feed() and
  // finish() read it, whatever it held.
  void takePlainLine(const PlainLine& plain);
  // Ends the line; true, with its numbers, when it holds a readable line.
  bool finish(GridLine& line);
  // Whether anything but blanks follows the fourth number: text the reader ignores.
  bool hasIgnoredText() const { return ignoredText_; }

  // After finish() refused the line: why, where, in which field (0 row to 3 sub-category), and
  // the byte found there.
  Fault fault() const { return fault_; }
  std::uint64_t faultOffset() const { return faultOffset_; }
  int faultField() const { return field_; }
  char faultByte() const { return faultByte_; }
  // Where field `field` (0 to 3) starts (at its '+', if any), once it has begun.
  std::uint64_t fieldStart(int field) const { return starts_[field]; }
  // Where the ignored text starts, when there is some.
  std::uint64_t ignoredStart() const { return ignoredStart_; }

 private:
  bool fail(Fault fault, std::uint64_t offset, char byte);

  std::uint64_t fields_[4] = {0, 0, 0, 0};
  std::uint64_t starts_[4] = {0, 0, 0, 0};
  // Bytes of the line taken before the current piece.
  std::uint64_t taken_ = 0;
  std::uint64_t faultOffset_ = 0;
  std::uint64_t ignoredStart_ = 0;
  int field_ = 0;
  bool inNumber_ = false;
  bool afterSign_ = false;
  std::uint64_t value_ = 0;
  bool failed_ = false;
  bool ignoredText_ = false;
  Fault fault_ = Fault::None;
  char faultByte_ = 0;
};

// A whole line, [begin, end) without its line feed, by the same rule.
bool parseGridLine(const char* begin, const char* end, GridLine& line);

// How a grid file splits into lines: a line feed ends a line and is no part of it; a last line
// without one still counts; a final line feed starts no further line (so an empty file has no
// line, and "\n" one empty line). The file comes in pieces of any size, and a line may span
// many of them; nothing is kept but whether the current line has begun.
class GridLineSplitter {
 public:
  // Hands each part of a line found in [p, end) to part(begin, end, endsLine), in order;
  // endsLine is true for the part that a line feed ends (it may be empty).
  template <typename Part>
  void feed(const char* p, const char* end, Part&& part);
  // The end of the file: a last line without a line feed is ended by handing over an empty part
  // (a valid, non-null pointer) with endsLine true; nothing when the file ended with a line feed
  // or is empty.
  template <typename Part>
  void finish(Part&& part);

 private:
  bool open_ = false;  // whether bytes came after the last line feed
};

template <typename Part>
void GridLineSplitter::feed(const char* p, const char* const end, Part&& part) {
  while (p != end) {
    const char* const lineFeed =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineFeed == nullptr) {
      open_ = true;
      part(p, end, false);
      return;
    }
    open_ = false;
    part(p, lineFeed, true);
    p = lineFeed + 1;
  }
}

template <typename Part>
void GridLineSplitter::finish(Part&& part) {
  if (!open_) return;
  open_ = false;
  static const char noBytes = '\0';
  part(&noBytes, &noBytes, true);
}

// The largest grid file the tools take for a level. The editor's grid holds 300 cells of at most
// 28 bytes each; anything near this size is no level.
inline constexpr std::size_t GridFileSizeLimit = std::size_t{64} << 20;

// Room for the longest line the writer makes: 20 + 20 + 10 + 10 digits, three spaces and the
// line feed.
inline constexpr std::size_t GridLineCapacity = 64;
// Writes the line as the editor's save writes it, "row column category sub-category\n" in plain
// decimal, at `out` (GridLineCapacity bytes of room); returns the end of what it wrote.
char* formatGridLine(char* out, const GridLine& line);

#endif
