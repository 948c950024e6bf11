#include "gridTool/levelCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "data/displayName.h"
#include "data/gridLine.h"
#include "data/wholeFile.h"
#include "gridTool/brickNames.h"

namespace gridtool {

namespace {

using catalogue::BrickPart;

constexpr std::size_t ReadChunkBytes = 65536;

// Reads a level's lines as the editor's reader splits them: each ends at a line feed; a last
// line without one still counts, and a final line feed starts no further line. Each line is
// checked as its bytes come, so nothing but the current line's first bytes is kept.
class LevelLines {
 public:
  explicit LevelLines(Level& level) : level_(level) {}

  // Takes the file's next bytes. False once they go past GridFileSizeLimit: the file is then
  // reported as too large and is to be read no further.
  bool take(const char* p, const char* const end) {
    const std::size_t size = static_cast<std::size_t>(end - p);
    if (size > GridFileSizeLimit - taken_) {
      feed(p, p + (GridFileSizeLimit - taken_));
      level_.add(0, Severity::Error, Code::TooLarge,
                 "the file is larger than any level can be (more than " +
                     std::to_string(GridFileSizeLimit) + " bytes); it was read no further");
      return false;
    }
    taken_ += size;
    feed(p, end);
    return true;
  }

  std::size_t taken() const { return taken_; }

  // The end of the file: a last line without a line feed still counts.
  void finish() {
    excerptView_ = excerpt_;
    if (parser_.hasBytes()) finishLine();
  }

 private:
  void feed(const char* p, const char* const end) {
    if (level_.keepHead) keepHead(p, end);
    while (p != end) {
      const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      const char* const lineEnd = found != nullptr ? static_cast<const char*>(found) : end;
      parser_.feed(p, lineEnd);
      if (found == nullptr) {
        // The line goes on in the next piece: its first bytes are copied.
        keepExcerpt(p, lineEnd);
        carried_ = true;
        break;
      }
      if (carried_) {
        keepExcerpt(p, lineEnd);
        excerptView_ = excerpt_;
      } else {
        const std::size_t size = static_cast<std::size_t>(lineEnd - p);
        excerptView_ = std::string_view(p, std::min(size, LineExcerptBytes));
        excerptCut_ = size > LineExcerptBytes;
      }
      finishLine();
      p = lineEnd + 1;
    }
  }

  void keepHead(const char* p, const char* end) {
    std::string& head = level_.head;
    const std::size_t room = Level::HeadBytes - head.size();
    const std::size_t size = static_cast<std::size_t>(end - p);
    head.append(p, std::min(room, size));
    if (size > room) level_.headIsWhole = false;
  }

  void keepExcerpt(const char* p, const char* end) {
    const std::size_t room = LineExcerptBytes - excerpt_.size();
    const std::size_t size = static_cast<std::size_t>(end - p);
    excerpt_.append(p, std::min(room, size));
    if (size > room) excerptCut_ = true;
  }

  void refuse(Code code, const std::function<std::string()>& message) {
    const bool kept = level_.keeps(code);
    level_.add(lineNumber_, Severity::Error, code, kept ? message() : std::string());
    if (kept) {
      level_.problems.back().excerpt = std::string(excerptView_);
      level_.problems.back().excerptCut = excerptCut_;
    }
  }

  void warn(Code code, const std::function<std::string()>& message) {
    level_.add(lineNumber_, Severity::Warning, code,
               level_.keeps(code) ? message() : std::string());
  }

  void finishLine() {
    checkLine();
    parser_ = GridLineParser();
    excerpt_.clear();
    excerptCut_ = false;
    carried_ = false;
    ++lineNumber_;
  }

  void checkLine() {
    GridLine line;
    if (!parser_.finish(line)) {
      refuse(Code::UnreadableLine, [] {
        return std::string(
            "the editor cannot read this line: it expects four unsigned numbers, "
            "row column category sub-category");
      });
      return;
    }
    if (line.row >= GridRows || line.column >= GridColumns) {
      refuse(Code::OutsideGrid, [&line] {
        return placeText(line.row, line.column) + " is outside the grid of " +
               std::to_string(GridRows) + " rows and " + std::to_string(GridColumns) + " columns";
      });
      return;
    }
    if (parser_.hasIgnoredText()) {
      warn(Code::IgnoredText,
           [] { return std::string("the editor ignores the text after the fourth number"); });
    }
    const std::size_t index = static_cast<std::size_t>(line.row * GridColumns + line.column);
    std::uint64_t& setBy = level_.cellLines[index];
    if (setBy != 0) {
      const std::uint64_t earlier = setBy;
      warn(Code::DuplicateCell, [&line, earlier] {
        return placeText(line.row, line.column) + " is also set on line " +
               std::to_string(earlier) + "; this later line wins";
      });
    }
    if (line.category == 0) {
      warn(Code::EmptyCellLine, [&line] {
        return "category 0 empties " + placeText(line.row, line.column) +
               "; the editor writes no line for an empty cell";
      });
    }
    setBy = lineNumber_;
    level_.grid.changeSquare(line.column, line.row, BrickData(line.category, line.subCategory));
  }

  Level& level_;
  GridLineParser parser_;
  std::uint64_t lineNumber_ = 1;
  // The current line's first bytes: in the piece read when the whole line is in it, else
  // copied into excerpt_.
  std::string excerpt_;
  std::string_view excerptView_;
  bool excerptCut_ = false;
  bool carried_ = false;
  std::size_t taken_ = 0;
};

void cannotOpen(Level& level, const std::string& reason) {
  level.add(0, Severity::Error, Code::CannotOpen, "cannot read the file: " + reason);
}

// Reads the descriptor to its end, or to GridFileSizeLimit bytes. Of a regular file whose size
// is known at the open, that many bytes are its end, which saves asking again (a file that grows
// meanwhile is read as it was); a pipe is read until it ends.
void readLines(Level& level, int fd, std::optional<std::uint64_t> fileSize) {
  LevelLines lines(level);
  char buffer[ReadChunkBytes];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, ReadChunkBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      cannotOpen(level, std::strerror(errno));
      return;
    }
    if (n == 0) break;
    if (!lines.take(buffer, buffer + n)) return;
    if (fileSize && lines.taken() >= *fileSize) break;
  }
  lines.finish();
}

std::string notHeldReason(const BrickData& cell, const BrickPacks& packs) {
  if (cell.category > packs.categories.size()) {
    return "the packs hold " + std::to_string(packs.categories.size()) + " categories";
  }
  return "category " + std::to_string(cell.category) + " holds " +
         std::to_string(packs.categories[cell.category - 1].size()) + " images";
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

void Level::count(Severity severity, Code code) {
  ++(severity == Severity::Error ? errors : warnings);
  codesFound |= bit(code);
}

void Level::add(std::uint64_t line, Severity severity, Code code, std::string message) {
  count(severity, code);
  if ((keptCodes & bit(code)) == 0) return;
  // The few problems of the whole file are always kept: they say why the rest may be missing.
  if (line != 0 && !keeps(code)) {
    ++omitted;
    return;
  }
  problems.push_back({line, severity, code, std::move(message), std::string(), false});
}

bool Level::editorOpensIt() const {
  return opened && (codesFound & RefusalCodes) == 0;
}

Level readLevelBytes(const std::string& file, std::string_view bytes, std::size_t problemLimit) {
  Level level;
  level.keepHead = true;
  level.path = file;
  level.file = file;
  level.problemLimit = problemLimit;
  level.opened = true;
  LevelLines lines(level);
  if (lines.take(bytes.data(), bytes.data() + bytes.size())) lines.finish();
  return level;
}

Level readLevel(const std::string& path, std::size_t problemLimit, std::uint32_t keptCodes,
                bool keepHead) {
  Level level;
  level.keepHead = keepHead;
  level.path = path;
  level.problemLimit = problemLimit;
  level.keptCodes = keptCodes;
  if (path == "-") {
    level.file = StandardInputName;
    level.opened = true;
    readLines(level, STDIN_FILENO, std::nullopt);
    return level;
  }
  level.file = path;
  std::string reason;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegular(path, reason, &size);
  if (!fd.valid()) {
    level.isFolder = reason == wholefile::DirectoryReason;
    cannotOpen(level, reason);
    return level;
  }
  level.opened = true;
  // An empty size may be a file the kernel makes as it is read (/proc): read to its end.
  readLines(level, fd.get(), size != 0 ? std::optional<std::uint64_t>(size) : std::nullopt);
  return level;
}

void checkBricks(Level& level, const BrickPacks& packs) {
  if (!level.opened) return;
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
      if (!packs.holds(cell)) {
        found.push_back(Problem{lineNumber, Severity::Error, Code::UnknownBrick,
                                "brick " + pairText(cell) + " at " + placeText(row, column) +
                                    " is not in the loaded packs (" + notHeldReason(cell, packs) +
                                    "); the editor draws a white disc"});
      }
      const BrickPart part = kindOf(cell).part;
      if (part != BrickPart::Whole)
        checkTwoCellBrick(cells, cell, part, row, column, lineNumber, found);
    }
  }
  if (!anyBrick)
    found.push_back(Problem{0, Severity::Warning, Code::EmptyLevel, "the level holds no brick"});
  for (Problem& problem : found) {
    level.count(problem.severity, problem.code);
    if ((level.keptCodes & Level::bit(problem.code)) != 0)
      level.problems.push_back(std::move(problem));
  }
  // Line problems in line order, in the order found within a line; the whole file's last.
  const auto key = [](const Problem& p) {
    return p.line == 0 ? std::numeric_limits<std::uint64_t>::max() : p.line;
  };
  std::stable_sort(level.problems.begin(), level.problems.end(),
                   [&key](const Problem& a, const Problem& b) { return key(a) < key(b); });
  // The kept line problems were the first ones by line, so the first ones of all are among
  // them and the bricks'; the whole file's stay.
  if (level.problemLimit != 0) {
    std::size_t lineProblems = 0;
    std::vector<Problem> kept;
    for (Problem& problem : level.problems) {
      if (problem.line != 0 && lineProblems++ >= level.problemLimit) {
        ++level.omitted;
        continue;
      }
      kept.push_back(std::move(problem));
    }
    level.problems = std::move(kept);
  }
}

Level checkLevel(const std::string& path, const BrickPacks& packs, std::size_t problemLimit) {
  Level level = readLevel(path, problemLimit);
  checkBricks(level, packs);
  return level;
}

const char* codeName(Code code) {
  switch (code) {
    case Code::CannotOpen:
      return "cannot-open";
    case Code::TooLarge:
      return "too-large";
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
    case Code::IgnoredText:
      return "ignored-text";
  }
  return "";
}

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

std::string problemLine(const std::string& file, const Problem& problem) {
  std::string text = displayName(file);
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

std::string omittedLine(const std::string& file, std::uint64_t omitted) {
  return displayName(file) + ": note: " + plural(omitted, "more problem") +
         " not shown (--max-problems)";
}

std::string plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace gridtool
