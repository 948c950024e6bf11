#ifndef QUELLON_LEVEL_LEVELREAD_H
#define QUELLON_LEVEL_LEVELREAD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/data.h"
#include "data/fileDescriptor.h"
#include "data/fileRefusal.h"
#include "data/gridGeometry.h"
#include "level/problemCodes.h"
#include "level/problemCollector.h"

// A level file read as the editor's reader reads it, with every problem its lines have rather
// than the first one only. Files are read as a stream, in fixed-size pieces: memory stays the same
// for a file of any size, and, with a problem sink (ReadOptions::sink), for any number of
// problems.
namespace level {

// The editor's level grid.
inline constexpr std::uint64_t GridColumns = grid::Columns;
inline constexpr std::uint64_t GridRows = grid::Rows;

// The name standard input has in messages.
inline constexpr const char* StandardInputName = "<stdin>";

// How a level is read: which of its problems are kept, and whether its first bytes are.
struct ReadOptions {
  // Problems kept per level (0: all); the others are only counted.
  std::size_t problemLimit = DefaultProblemLimit;
  // The kinds of problem kept, a bit per Code (codeBit); the others are only counted.
  std::uint32_t keptCodes = ~0u;
  // The kinds of problem kept with what they say (message, line excerpt, column and width); the
  // others of keptCodes are kept as their line, severity and code alone, for a caller that
  // counts them towards problemLimit as kept but never prints them. The line problems' reasons
  // are made only for these; the bricks' (at most two a cell) always are.
  std::uint32_t describedCodes = ~0u;
  // Whether the file's first bytes are kept (Level::head).
  bool keepHead = false;
  // When set, the problems that would be kept are handed to it instead, in the order they would
  // be kept in (but for a level past SortedProblemLimit, see there), and Level::problems ends
  // empty. The last ones are handed on by checkBricks, addProblems or deliverProblems: one of
  // them is to be called after the read.
  ProblemSink sink = {};
};

struct Level {
  Level() = default;
  explicit Level(const ReadOptions& readOptions) : options(readOptions), collector_(readOptions) {}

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
  // For each cell, that line's first bytes and where its brick stands on it: the column of its
  // category and the byte offset of its sub-category; for the bricks' problems (checkBricks),
  // kept only when their codes are (cellSources() is null otherwise). Only the sources of cells
  // a line set (cellLines) are written: the others hold no value, and are never zeroed, since a
  // level is read for every file.
  struct CellSource {
    // A plain array: it is copied for every line, which a string's assignment makes slower.
    char text[LineExcerptBytes];
    std::uint8_t length;
    bool cut;
    std::uint64_t column;
    std::uint64_t brickEnd;
  };
  const CellSource* cellSources() const { return cellSources_.get(); }
  CellSource* cellSources() { return cellSources_.get(); }
  // Makes room for every cell's source, holding none yet.
  void keepCellSources() { cellSources_.reset(new CellSource[GridColumns * GridRows]); }
  // With `options.keepHead`: the file's first bytes, up to HeadBytes (more than the editor ever
  // writes for a level), and whether that is the whole file. Empty otherwise.
  std::string head;
  bool headIsWhole = true;
  static constexpr std::size_t HeadBytes = 16384;

  // Whether the tool vouches that the editor opens the file: it was read whole and it has no line
  // the editor's reader refuses (unreadable, or outside the grid). A file past the tool's bound
  // (too-large) is not vouched for, though the editor reads a file of any size.
  bool editorOpensIt() const;
  // At most `options.problemLimit` problems (all of them for 0) of the kinds in
  // `options.keptCodes`: the problems of the whole file, listed last, and the first line
  // problems by line in the places they leave. `omitted` counts the others of those kinds.
  // With a sink, those not handed on yet.
  const std::vector<Problem>& problems() const { return collector_.problems(); }
  std::uint64_t omitted() const { return collector_.omitted(); }
  // Every problem found, kept or omitted.
  std::uint64_t errors() const { return collector_.errors(); }
  std::uint64_t warnings() const { return collector_.warnings(); }
  bool hasErrors() const { return errors() != 0; }
  bool hasWarnings() const { return warnings() != 0; }
  // Whether a problem of that kind was found, kept or omitted; the kinds found, a bit per Code.
  bool found(Code code) const { return collector_.found(code); }
  std::uint32_t codesFound() const { return collector_.codesFound(); }

  // Where the read and the checks hand the level's problems (ProblemCollector::add and the
  // like, which take this level); nothing else changes them.
  ProblemCollector& collector() { return collector_; }
  const ProblemCollector& collector() const { return collector_; }

  static constexpr std::uint32_t bit(Code code) { return codeBit(code); }

 private:
  ProblemCollector collector_;
  std::unique_ptr<CellSource[]> cellSources_;
};

// The kinds of problem that stop the editor opening a file (Level::editorOpensIt), a bit per
// Code as in ReadOptions::keptCodes.
inline constexpr std::uint32_t RefusalCodes =
    Level::bit(Code::CannotOpen) | Level::bit(Code::TooLarge) | Level::bit(Code::UnreadableLine) |
    Level::bit(Code::OutsideGrid);

// The kinds of problem that are never errors, a bit per Code as in ReadOptions::keptCodes: a
// command that prints errors only need not describe them (ReadOptions::describedCodes).
inline constexpr std::uint32_t WarningCodes =
    Level::bit(Code::DuplicateCell) | Level::bit(Code::EmptyCellLine) |
    Level::bit(Code::EmptyLevel) | Level::bit(Code::IgnoredText);

// Reads the file (or standard input for "-") and checks its lines: cannot-open, too-large,
// unreadable-line, outside-grid, merge-conflict, duplicate-cell, empty-cell-line and
// ignored-text. Only a regular file is read, and no further than GridFileSizeLimit bytes. Never
// throws for a problem of the file.
Level readLevel(const std::string& path, const ReadOptions& options = {});
// The same for a regular file the caller opened (`fd`, read from its current offset), named
// `path`; `size` is its size at the open (0 when unknown: read to its end).
Level readLevel(const FileDescriptor& fd, const std::string& path, std::uint64_t size,
                const ReadOptions& options = {});
// A file the caller could not open, for `refusal` (as wholefile::openRegular gives it): its
// cannot-open problem; a folder when it was refused as one.
Level unopenedLevel(const std::string& path, const FileRefusal& refusal,
                    const ReadOptions& options = {});
// With a sink: hands on the problems the read holds, for a level whose bricks are not checked.
void deliverProblems(Level& level);
// Standard input, of which `start` was read already by the caller (to tell its format): those
// bytes, then the rest as it comes, read as a file is and no further than its bound.
Level readStandardInput(std::string_view start, const ReadOptions& options = {});
// The same for bytes already read, named `file`.
Level readLevelBytes(const std::string& file, std::string_view bytes,
                     const ReadOptions& options = {});

}  // namespace level

#endif
