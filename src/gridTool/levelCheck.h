#ifndef QUELLON_GRIDTOOL_LEVELCHECK_H
#define QUELLON_GRIDTOOL_LEVELCHECK_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data.h"
#include "gridTool/brickPacks.h"

// A level file read as the editor's reader reads it, with every problem it has rather than the
// first one only.
namespace gridtool {

// The editor's level grid.
inline constexpr std::uint64_t GridColumns = 20;
inline constexpr std::uint64_t GridRows = 15;

enum class Severity { Error, Warning };

enum class Code {
  CannotOpen,
  UnreadableLine,
  OutsideGrid,
  UnknownBrick,
  BrokenTwoCellBrick,
  DuplicateCell,
  EmptyCellLine,
  EmptyLevel,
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
};

struct Level {
  // The path as it was given, used to name the file in messages.
  std::string file;
  // Whether the file could be read at all.
  bool opened = false;
  // What the readable lines inside the grid set, the later line winning, as the editor holds it
  // after opening the file (when the file has no line the editor refuses).
  GridData grid{GridColumns, GridRows};
  // For each cell (row-major, like the grid) the line that set it last; 0 for none.
  std::vector<std::uint64_t> cellLines = std::vector<std::uint64_t>(GridColumns * GridRows, 0);
  // Sorted by line, the problems of the whole file last.
  std::vector<Problem> problems;

  // Whether the editor would open the file: it can be read and it has no line the editor's
  // reader refuses (unreadable, or outside the grid).
  bool editorOpensIt() const;
  bool hasErrors() const;
  bool hasWarnings() const;
};

// Reads the file whole and checks its lines: cannot-open, unreadable-line, outside-grid,
// duplicate-cell and empty-cell-line. Only a regular file is read. Never throws for a problem
// of the file. The file's bytes go to `bytes` when it is given.
Level readLevel(const std::string& file, std::string* bytes = nullptr);
// The same for bytes already read.
Level readLevelBytes(const std::string& file, std::string_view bytes);

// Adds the problems of the bricks themselves, which need the loaded packs: unknown-brick,
// broken-two-cell-brick and empty-level; sorts the problems.
void checkBricks(Level& level, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& file, const BrickPacks& packs);

// "FILE:LINE: error: MESSAGE [code]", or "FILE: warning: MESSAGE [code]" for the whole file:
// the form compilers use, which editors and CI systems pick up.
std::string problemLine(const std::string& file, const Problem& problem);
const char* severityName(Severity severity);

}  // namespace gridtool

#endif
