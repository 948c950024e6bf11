#include "gridTool/levelCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "data/gridLine.h"
#include "gridTool/brickNames.h"

namespace gridtool {

namespace {

using catalogue::BrickPart;

void add(Level& level, std::uint64_t line, Severity severity, Code code, std::string message) {
  level.problems.push_back({line, severity, code, std::move(message)});
}

void cannotOpen(Level& level, const std::string& reason) {
  add(level, 0, Severity::Error, Code::CannotOpen, "cannot read the file: " + reason);
}

// Closes the descriptor when the scope ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// The file's bytes, or false with the reason it cannot be read. Opening does not wait for a
// writer (a named pipe), and anything but a regular file is refused.
bool readWhole(const std::string& file, std::string& bytes, std::string& reason) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    reason = "it is a directory";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = "it is not a regular file";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return true;
}

void checkLine(Level& level, const char* begin, const char* end, std::uint64_t lineNumber) {
  GridLine line;
  if (!parseGridLine(begin, end, line)) {
    add(level, lineNumber, Severity::Error, Code::UnreadableLine,
        "the editor cannot read this line: it expects four unsigned numbers, "
        "row column category sub-category");
    return;
  }
  if (line.row >= GridRows || line.column >= GridColumns) {
    add(level, lineNumber, Severity::Error, Code::OutsideGrid,
        placeText(line.row, line.column) + " is outside the grid of " + std::to_string(GridRows) +
            " rows and " + std::to_string(GridColumns) + " columns");
    return;
  }
  const std::size_t index = static_cast<std::size_t>(line.row * GridColumns + line.column);
  std::uint64_t& setBy = level.cellLines[index];
  if (setBy != 0) {
    add(level, lineNumber, Severity::Warning, Code::DuplicateCell,
        placeText(line.row, line.column) + " is also set on line " + std::to_string(setBy) +
            "; this later line wins");
  }
  if (line.category == 0) {
    add(level, lineNumber, Severity::Warning, Code::EmptyCellLine,
        "category 0 empties " + placeText(line.row, line.column) +
            "; the editor writes no line for an empty cell");
  }
  setBy = lineNumber;
  level.grid.changeSquare(line.column, line.row, BrickData(line.category, line.subCategory));
}

std::string notHeldReason(const BrickData& cell, const BrickPacks& packs) {
  if (cell.category > packs.categories.size()) {
    return "the packs hold " + std::to_string(packs.categories.size()) + " categories";
  }
  return "category " + std::to_string(cell.category) + " holds " +
         std::to_string(packs.categories[cell.category - 1].size()) + " images";
}

void checkTwoCellBrick(Level& level, std::uint64_t row, std::uint64_t column,
                       std::uint64_t lineNumber) {
  const BrickData& cell = level.grid.getData(column, row);
  const BrickPart part = kindOf(cell).part;
  if (part == BrickPart::Whole) return;
  const auto name = [&cell] { return brickName(cell) + " (" + pairText(cell) + ")"; };
  if (part == BrickPart::LeftHalf) {
    const BrickData rightHalf(cell.category, cell.subCategory + 1);
    if (column + 1 == GridColumns) {
      add(level, lineNumber, Severity::Warning, Code::BrokenTwoCellBrick,
          "left half of " + name() + " in the last column, " + placeText(row, column) +
              ", has no right half; the editor places a two-cell brick so in the last column");
    } else if (!formsPair(cell, level.grid.getData(column + 1, row))) {
      add(level, lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
          "left half of " + name() + " at " + placeText(row, column) + " without its right half (" +
              pairText(rightHalf) + ") in column " + std::to_string(column + 1));
    }
  } else if (part == BrickPart::RightHalf) {
    const BrickData leftHalf(cell.category, cell.subCategory - 1);
    if (column == 0 || !formsPair(level.grid.getData(column - 1, row), cell)) {
      add(level, lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
          "right half of " + name() + " at " + placeText(row, column) + " without its left half (" +
              pairText(leftHalf) + ")" +
              (column == 0 ? std::string(" to its left")
                           : " in column " + std::to_string(column - 1)));
    }
  }
}

}  // namespace

bool Level::editorOpensIt() const {
  if (!opened) return false;
  for (const Problem& problem : problems)
    if (problem.code == Code::UnreadableLine || problem.code == Code::OutsideGrid) return false;
  return true;
}

bool Level::hasErrors() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Severity::Error; });
}

bool Level::hasWarnings() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Severity::Warning; });
}

Level readLevelBytes(const std::string& file, std::string_view bytes) {
  Level level;
  level.file = file;
  level.opened = true;
  // Lines as the editor's reader splits them: each ends at a line feed; a last line without
  // one still counts, and a final line feed starts no further line.
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::uint64_t lineNumber = 0;
  while (p != end) {
    ++lineNumber;
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* const lineEnd = found != nullptr ? static_cast<const char*>(found) : end;
    checkLine(level, p, lineEnd, lineNumber);
    p = found != nullptr ? lineEnd + 1 : end;
  }
  return level;
}

Level readLevel(const std::string& file, std::string* bytes) {
  std::string ownBytes;
  std::string& read = bytes != nullptr ? *bytes : ownBytes;
  std::string reason;
  if (!readWhole(file, read, reason)) {
    Level level;
    level.file = file;
    cannotOpen(level, reason);
    return level;
  }
  return readLevelBytes(file, read);
}

void checkBricks(Level& level, const BrickPacks& packs) {
  if (!level.opened) return;
  bool anyBrick = false;
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = level.grid.getData(column, row);
      if (cell.category == 0) continue;
      anyBrick = true;
      const std::uint64_t lineNumber =
          level.cellLines[static_cast<std::size_t>(row * GridColumns + column)];
      if (!packs.holds(cell)) {
        add(level, lineNumber, Severity::Error, Code::UnknownBrick,
            "brick " + pairText(cell) + " at " + placeText(row, column) +
                " is not in the loaded packs (" + notHeldReason(cell, packs) +
                "); the editor draws a white disc");
      }
      checkTwoCellBrick(level, row, column, lineNumber);
    }
  }
  if (!anyBrick) add(level, 0, Severity::Warning, Code::EmptyLevel, "the level holds no brick");
  // Line problems in line order, in the order found within a line; the whole file's last.
  std::stable_sort(level.problems.begin(), level.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     const auto key = [](const Problem& p) {
                       return p.line == 0 ? std::numeric_limits<std::uint64_t>::max() : p.line;
                     };
                     return key(a) < key(b);
                   });
}

Level checkLevel(const std::string& file, const BrickPacks& packs) {
  Level level = readLevel(file);
  checkBricks(level, packs);
  return level;
}

const char* codeName(Code code) {
  switch (code) {
    case Code::CannotOpen:
      return "cannot-open";
    case Code::UnreadableLine:
      return "unreadable-line";
    case Code::OutsideGrid:
      return "outside-grid";
    case Code::UnknownBrick:
      return "unknown-brick";
    case Code::BrokenTwoCellBrick:
      return "broken-two-cell-brick";
    case Code::DuplicateCell:
      return "duplicate-cell";
    case Code::EmptyCellLine:
      return "empty-cell-line";
    case Code::EmptyLevel:
      return "empty-level";
  }
  return "";
}

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

std::string problemLine(const std::string& file, const Problem& problem) {
  std::string text = file;
  if (problem.line != 0) text += ":" + std::to_string(problem.line);
  text += ": ";
  text += severityName(problem.severity);
  text += ": ";
  text += problem.message;
  text += " [";
  text += codeName(problem.code);
  text += "]";
  return text;
}

}  // namespace gridtool
