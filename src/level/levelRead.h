#ifndef QUELLON_LEVEL_LEVELREAD_H
#define QUELLON_LEVEL_LEVELREAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data.h"
#include "data/gridGeometry.h"

// A level file read as the editor's reader reads it, with every problem its lines have rather
// than the first one only. Files are read as a stream, in fixed-size pieces: memory stays the same
// for a file of any size and any number of problems.
namespace level {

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
// "error", "warning".
const char* severityName(Severity severity);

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

// How a level is read: which of its problems are kept, and whether its first bytes are.
struct ReadOptions {
  // Problems kept per level (0: all); the others are only counted.
  std::size_t problemLimit = DefaultProblemLimit;
  // The kinds of problem kept, a bit per Code (Level::bit); the others are only counted.
  std::uint32_t keptCodes = ~0u;
  // Whether the file's first bytes are kept (Level::head).
  bool keepHead = false;
};

struct Level {
  // How it was read.
  ReadOptions options;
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
  // At most `options.problemLimit` problems (all of them for 0) of the kinds in
  // `options.keptCodes`, the first ones by line, the problems of the whole file last. `omitted`
  // counts the others of those kinds.
  std::vector<Problem> problems;
  std::uint64_t omitted = 0;
  // Every problem found, kept or omitted.
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  // With `options.keepHead`: the file's first bytes, up to HeadBytes (more than the editor ever
  // writes for a level), and whether that is the whole file. Empty otherwise.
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

  // Records a problem: kept while fewer than the limit are, else counted in `omitted`.
  void add(std::uint64_t line, Severity severity, Code code, std::string message);
  // Whether a problem of that kind found now would be kept: its message need not be made
  // otherwise.
  bool keeps(Code code) const {
    return (options.keptCodes & bit(code)) != 0 &&
           (options.problemLimit == 0 || problems.size() < options.problemLimit);
  }
  void count(Severity severity, Code code);
  static constexpr std::uint32_t bit(Code code) { return 1u << static_cast<unsigned>(code); }

  std::uint32_t codesFound = 0;
};

// The kinds of problem that stop the editor opening a file (Level::editorOpensIt), a bit per
// Code as in ReadOptions::keptCodes.
inline constexpr std::uint32_t RefusalCodes =
    Level::bit(Code::CannotOpen) | Level::bit(Code::TooLarge) | Level::bit(Code::UnreadableLine) |
    Level::bit(Code::OutsideGrid);

// Reads the file (or standard input for "-") and checks its lines: cannot-open, too-large,
// unreadable-line, outside-grid, duplicate-cell, empty-cell-line and ignored-text. Only a
// regular file is read, and no further than GridFileSizeLimit bytes. Never throws for a problem
// of the file.
Level readLevel(const std::string& path, const ReadOptions& options = {});
// The same for bytes already read, named `file`.
Level readLevelBytes(const std::string& file, std::string_view bytes,
                     const ReadOptions& options = {});

}  // namespace level

#endif
