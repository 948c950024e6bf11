#ifndef QUELLON_GRIDTOOL_LEVELCHECK_H
#define QUELLON_GRIDTOOL_LEVELCHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data.h"
#include "data/gridGeometry.h"
#include "gridTool/brickPacks.h"

// A level file read as the editor's reader reads it, with every problem it has rather than the
// first one only. Files are read as a stream, in fixed-size pieces: memory stays the same for a
// file of any size and any number of problems.
namespace gridtool {

// The editor's level grid.
inline constexpr std::uint64_t GridColumns = grid::Columns;
inline constexpr std::uint64_t GridRows = grid::Rows;

// How many problems of one level are kept (and printed) unless told otherwise; the others are
// only counted.
inline constexpr std::size_t DefaultProblemLimit = 50;
// The name standard input has in messages.
inline constexpr const char* StandardInputName = "<stdin>";

enum class Severity { Error, Warning };

enum class Code {
  CannotOpen,
  TooLarge,
  UnreadableLine,
  OutsideGrid,
  UnknownBrick,
  BrokenTwoCellBrick,
  DuplicateCell,
  EmptyCellLine,
  EmptyLevel,
  IgnoredText,
};
// The stable name users see: "cannot-open", "unreadable-line", ...
const char* codeName(Code code);

struct Problem {
  // The line it is on, counted from 1; 0 for a problem of the whole file.
  std::uint64_t line;
  Severity severity;
  Code code;
  // One line of English, without the file, line or code.
  std::string message;
  // For a line the editor refuses: its first bytes as read (at most LineExcerptBytes), and
  // whether the line is longer.
  std::string excerpt = {};
  bool excerptCut = false;
};
inline constexpr std::size_t LineExcerptBytes = 80;

struct Level {
  // The path as it was given ("-" for standard input), to open it.
  std::string path;
  // The name messages use: the path, or "<stdin>".
  std::string file;
  // Whether the file could be opened; when not, whether it is a folder.
  bool opened = false;
  bool isFolder = false;
  // What the readable lines inside the grid set, the later line winning, as the editor holds it
  // after opening the file (when the file has no line the editor refuses).
  GridData grid{GridColumns, GridRows};
  // For each cell (row-major, like the grid) the line that set it last; 0 for none.
  std::vector<std::uint64_t> cellLines = std::vector<std::uint64_t>(GridColumns * GridRows, 0);
  // At most `problemLimit` problems (all of them for 0), the first ones by line, the problems of
  // the whole file last. `omitted` counts the others.
  std::vector<Problem> problems;
  std::size_t problemLimit = DefaultProblemLimit;
  std::uint64_t omitted = 0;
  // Every problem found, kept or omitted.
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  // When `keepHead`: the file's first bytes, up to HeadBytes (more than the editor ever writes
  // for a level), and whether that is the whole file. Empty otherwise.
  bool keepHead = false;
  std::string head;
  bool headIsWhole = true;
  static constexpr std::size_t HeadBytes = 16384;

  // Whether the editor would open the file: it can be read whole and it has no line the editor's
  // reader refuses (unreadable, or outside the grid).
  bool editorOpensIt() const;
  bool hasErrors() const { return errors != 0; }
  bool hasWarnings() const { return warnings != 0; }
  // Whether a problem of that kind was found, kept or omitted.
  bool found(Code code) const { return (codesFound & bit(code)) != 0; }

  // The kinds of problem kept (a bit per Code); the others are only counted. All by default.
  std::uint32_t keptCodes = ~0u;

  // Records a problem: kept while fewer than the limit are, else counted in `omitted`.
  void add(std::uint64_t line, Severity severity, Code code, std::string message);
  // Whether a problem of that kind found now would be kept: its message need not be made
  // otherwise.
  bool keeps(Code code) const {
    return (keptCodes & bit(code)) != 0 && (problemLimit == 0 || problems.size() < problemLimit);
  }
  void count(Severity severity, Code code);
  static constexpr std::uint32_t bit(Code code) { return 1u << static_cast<unsigned>(code); }

  std::uint32_t codesFound = 0;
};

// The kinds of problem that stop the editor opening a file (Level::editorOpensIt), a bit per
// Code as in Level::keptCodes.
inline constexpr std::uint32_t RefusalCodes =
    Level::bit(Code::CannotOpen) | Level::bit(Code::TooLarge) | Level::bit(Code::UnreadableLine) |
    Level::bit(Code::OutsideGrid);

// Reads the file (or standard input for "-") and checks its lines: cannot-open, too-large,
// unreadable-line, outside-grid, duplicate-cell, empty-cell-line and ignored-text. Only a
// regular file is read, and no further than GridFileSizeLimit bytes. Never throws for a problem
// of the file. Problems of the kinds not in `keptCodes` are only counted; the file's first bytes
// are kept in `head` when `keepHead`.
Level readLevel(const std::string& path, std::size_t problemLimit = DefaultProblemLimit,
                std::uint32_t keptCodes = ~0u, bool keepHead = false);
// The same for bytes already read, named `file`, its head kept.
Level readLevelBytes(const std::string& file, std::string_view bytes,
                     std::size_t problemLimit = DefaultProblemLimit);

// Adds the problems of the bricks themselves, which need the loaded packs: unknown-brick,
// broken-two-cell-brick and empty-level; sorts the problems and keeps the first ones.
void checkBricks(Level& level, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& path, const BrickPacks& packs,
                 std::size_t problemLimit = DefaultProblemLimit);

// "FILE:LINE: error: MESSAGE [code]", or "FILE: warning: MESSAGE [code]" for the whole file:
// the form compilers use, which editors and CI systems pick up. The file is shown as
// displayName shows it, so the line stays one line.
std::string problemLine(const std::string& file, const Problem& problem);
// "FILE: note: 12 more problems not shown (--max-problems)".
std::string omittedLine(const std::string& file, std::uint64_t omitted);
const char* severityName(Severity severity);
// The count and the noun, an "s" added unless the count is 1: "1 file", "3 files".
std::string plural(std::uint64_t count, const char* noun);

}  // namespace gridtool

#endif
