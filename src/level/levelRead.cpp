#include "level/levelRead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include "data/fileDescriptor.h"
#include "data/gridLine.h"
#include "data/wholeFile.h"
#include "level/brickNames.h"
#include "level/conflictMark.h"
#include "level/problemMessages.h"

namespace level {

namespace {

constexpr std::size_t ReadChunkBytes = 65536;
static_assert(LineExcerptBytes <= 255, "a cell's line keeps its length in a byte");
// The bricks' problems, which checkBricks finds with the lines that set the cells.
constexpr std::uint32_t BrickCodes =
    codeBit(Code::UnknownBrick) | codeBit(Code::BrokenTwoCellBrick);

static_assert(sizeof(BrickData) == 2 * sizeof(std::uint32_t) &&
                  offsetof(BrickData, subCategory) == sizeof(std::uint32_t) &&
                  std::is_trivially_copyable_v<BrickData> &&
                  offsetof(GridLine, subCategory) == offsetof(GridLine, category) + 4,
              "a line's brick is laid out as a brick");

// The bytes a plain line's cell source copies at once where the piece holds them: more than
// the longest plain line.
constexpr std::size_t PlainCopyBytes = 40;
static_assert(PlainCopyBytes >= 4 * GridLineParser::PlainDigits + 3 &&
                  PlainCopyBytes <= LineExcerptBytes,
              "a plain line's source is copied whole");

// Reads a level's lines as the editor's reader splits them (GridLineSplitter). Each line is
// checked as its bytes come, so nothing but the current line's first bytes is kept.
class LevelLines {
 public:
  explicit LevelLines(Level& level) : level_(level), sources_(nullptr) {
    if ((level.options.keptCodes & BrickCodes) != 0) {
      level.keepCellSources();
      sources_ = level.cellSources();
    }
  }

  // Takes the file's next bytes. False once they go past GridFileSizeLimit: the file is then
  // reported as too large and is to be read no further.
  bool take(const char* p, const char* const end) {
    const std::size_t size = static_cast<std::size_t>(end - p);
    if (size > GridFileSizeLimit - taken_) {
      feed(p, p + (GridFileSizeLimit - taken_));
      level_.collector().add(level_, problemOf(0, Code::TooLarge, tooLargeMessage()));
      return false;
    }
    taken_ += size;
    feed(p, end);
    return true;
  }

  std::size_t taken() const { return taken_; }

  // The end of the file: a last line without a line feed still counts.
  void finish() {
    splitter_.finish([this](const char* p, const char* end, bool) { takePart(p, end, true); });
  }

 private:
  void feed(const char* p, const char* const end) {
    if (level_.options.keepHead) keepHead(p, end);
    const auto part = [this](const char* partStart, const char* partEnd, bool endsLine) {
      takePart(partStart, partEnd, endsLine);
    };
    while (p != end) {
      // A line that starts in this piece and has the common form is read where it stands; any
      // other goes through the splitter, up to its line feed or the end of the piece.
      if (!carried_) {
        GridLineParser::PlainLine plain;
        const char* const next = GridLineParser::readPlainLine(p, end, plain);
        if (next != nullptr) {
          excerptView_ = std::string_view(p, plain.length);
          excerptCut_ = false;
          // Most lines set a cell of the grid no line set before, with a brick: no problem.
          const GridLine& line = plain.line;
          const std::size_t index = static_cast<std::size_t>(line.row * GridColumns + line.column);
          if (line.row < GridRows && line.column < GridColumns && line.category != 0 &&
              level_.cellLines[index] == 0) {
            setCell(index, line, plain.categoryStart, plain.subCategoryStart,
                    static_cast<std::size_t>(end - p));
          } else {
            parser_.takePlainLine(plain);
            checkReadLine(line);
          }
          ++lineNumber_;
          p = next;
          continue;
        }
        // The parser read a plain line last, maybe: the splitter's line starts afresh.
        parser_ = GridLineParser();
      }
      const char* const lineFeed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* const stop = lineFeed != nullptr ? lineFeed + 1 : end;
      splitter_.feed(p, stop, part);
      p = stop;
    }
  }

  void takePart(const char* p, const char* const end, bool endsLine) {
    parser_.feed(p, end);
    if (!endsLine) {
      // The line goes on in the next piece: its first bytes are copied.
      keepExcerpt(p, end);
      carried_ = true;
      return;
    }
    if (carried_) {
      keepExcerpt(p, end);
      excerptView_ = excerpt_;
    } else {
      const std::size_t size = static_cast<std::size_t>(end - p);
      excerptView_ = std::string_view(p, std::min(size, LineExcerptBytes));
      excerptCut_ = size > LineExcerptBytes;
    }
    finishLine();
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

  // Hands on a problem of the current line, of its code's severity. `reason` makes the
  // LineReason, only when the problem is kept with what it says. A template rather than a
  // std::function: checkLine runs for every line, and a capture may not fit its small buffer.
  template <typename Reason>
  void add(Code code, const Reason& reason) {
    ProblemCollector& collector = level_.collector();
    if (!collector.describes(code)) {
      // Counted, or kept as its place alone.
      collector.add(level_, problemOf(lineNumber_, code, std::string()));
      return;
    }
    LineReason made = reason();
    Problem problem = problemOf(lineNumber_, code, std::move(made.message));
    problem.excerpt = std::string(excerptView_);
    problem.excerptCut = excerptCut_;
    problem.column = made.offset + 1;
    problem.width = made.width;
    collector.add(level_, std::move(problem));
  }

  void finishLine() {
    checkLine();
    excerpt_.clear();
    excerptCut_ = false;
    carried_ = false;
    ++lineNumber_;
  }

  // The other side's brick, when the text after the fourth number is a merge's conflict mark.
  // Only a line kept whole can hold one: of a longer line the mark may go on past what is kept.
  std::optional<BrickData> conflictMarkOfLine() const {
    if (excerptCut_) return std::nullopt;
    const std::uint64_t fourth = parser_.fieldStart(3);
    const std::size_t end = static_cast<std::size_t>(fourth + numberBytesAt(excerptView_, fourth));
    if (end > excerptView_.size()) return std::nullopt;
    return readConflictMark(excerptView_.substr(end));
  }

  void checkLine() {
    GridLine line;
    if (!parser_.finish(line)) {
      add(Code::UnreadableLine,
          [this] { return unreadableReason(parser_, lineNumber_, excerptView_, excerptCut_); });
      return;
    }
    checkReadLine(line);
  }

  // A line the parser read, `parser_` holding its places.
  void checkReadLine(const GridLine& line) {
    if (line.row >= GridRows || line.column >= GridColumns) {
      add(Code::OutsideGrid, [this, &line] { return outsideReason(line, parser_, excerptView_); });
      return;
    }
    // A merge's conflict mark is text the editor ignores too, told apart as the error it is.
    std::optional<BrickData> theirs;
    if (parser_.hasIgnoredText()) {
      theirs = conflictMarkOfLine();
      if (theirs) {
        add(Code::MergeConflict, [this, &line, &theirs] {
          return conflictReason(line, *theirs, parser_, excerptView_);
        });
      } else {
        add(Code::IgnoredText, [this] { return ignoredReason(parser_, excerptView_); });
      }
    }
    const std::size_t index = static_cast<std::size_t>(line.row * GridColumns + line.column);
    std::uint64_t& setBy = level_.cellLines[index];
    if (setBy != 0) {
      const std::uint64_t earlier = setBy;
      add(Code::DuplicateCell,
          [this, &line, earlier] { return duplicateReason(line, earlier, parser_, excerptView_); });
    }
    // A conflict's empty side is no line the editor would have left out: the mark says so.
    if (line.category == 0 && !theirs)
      add(Code::EmptyCellLine,
          [this, &line] { return emptyCellReason(line, parser_, excerptView_); });
    setCell(index, line, parser_.fieldStart(2), parser_.fieldStart(3), 0);
  }

  // Sets cell `index`, the line's row and column, to the line's brick, its category and
  // sub-category starting at those offsets: the current line sets it. `room` bytes may be read
  // from the excerpt's start.
  void setCell(std::size_t index, const GridLine& line, std::uint64_t categoryStart,
               std::uint64_t subCategoryStart, std::size_t room) {
    level_.cellLines[index] = lineNumber_;
    if (sources_ != nullptr) {
      Level::CellSource& source = sources_[index];
      source.length = static_cast<std::uint8_t>(excerptView_.size());
      // A copy of a fixed size takes no call; the bytes past the line are never read.
      if (room >= PlainCopyBytes && excerptView_.size() <= PlainCopyBytes) {
        std::memcpy(source.text, excerptView_.data(), PlainCopyBytes);
      } else {
        std::memcpy(source.text, excerptView_.data(), excerptView_.size());
      }
      source.cut = excerptCut_;
      source.column = categoryStart + 1;
      source.brickEnd = subCategoryStart;
    }
    // Written in one 8-byte store: GridData::changeSquare copies a brick as one 8-byte word, and
    // such a read of two 4-byte stores just made waits until they reach the cache.
    std::memcpy(static_cast<void*>(&brick_),
                reinterpret_cast<const unsigned char*>(&line) + offsetof(GridLine, category),
                sizeof brick_);
    level_.grid.changeSquare(line.column, line.row, brick_);
  }

  Level& level_;
  // The level's cell sources, when it keeps them.
  Level::CellSource* sources_;
  // The brick setCell hands to the grid.
  BrickData brick_;
  GridLineSplitter splitter_;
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
  level.collector().add(level, problemOf(0, Code::CannotOpen, cannotOpenMessage(reason)));
}

// Reads the descriptor to its end, or to GridFileSizeLimit bytes. Of a regular file whose size
// is known at the open, that many bytes are its end, which saves asking again (a file that grows
// meanwhile is read as it was); a pipe is read until it ends.
// Reads the lines of `start` (bytes of the stream already read), then of the descriptor.
void readLines(Level& level, int fd, std::optional<std::uint64_t> fileSize,
               std::string_view start = {}) {
  LevelLines lines(level);
  bool whole = start.empty() || lines.take(start.data(), start.data() + start.size());
  if (!whole) return;
  char buffer[ReadChunkBytes];
  const int error = readAll(fd, buffer, ReadChunkBytes, [&](const char* bytes, std::size_t n) {
    whole = lines.take(bytes, bytes + n);
    return whole && !(fileSize && lines.taken() >= *fileSize);
  });
  if (error != 0) {
    cannotOpen(level, std::strerror(error));
    return;
  }
  if (whole) lines.finish();
}

}  // namespace

void deliverProblems(Level& level) {
  level.collector().deliver(level);
}

bool Level::editorOpensIt() const {
  return opened && (codesFound() & RefusalCodes) == 0;
}

Level readLevelBytes(const std::string& file, std::string_view bytes, const ReadOptions& options) {
  Level level(options);
  level.path = file;
  level.file = file;
  level.opened = true;
  LevelLines lines(level);
  if (lines.take(bytes.data(), bytes.data() + bytes.size())) lines.finish();
  return level;
}

Level readStandardInput(std::string_view start, const ReadOptions& options) {
  Level level(options);
  level.path = "-";
  level.file = StandardInputName;
  level.opened = true;
  readLines(level, STDIN_FILENO, std::nullopt, start);
  return level;
}

Level readLevel(const std::string& path, const ReadOptions& options) {
  if (path == "-") return readStandardInput({}, options);
  FileRefusal refusal;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegular(path, refusal, &size);
  if (!fd.valid()) return unopenedLevel(path, refusal, options);
  return readLevel(fd, path, size, options);
}

Level readLevel(const FileDescriptor& fd, const std::string& path, std::uint64_t size,
                const ReadOptions& options) {
  Level level(options);
  level.path = path;
  level.file = path;
  level.opened = true;
  // An empty size may be a file the kernel makes as it is read (/proc): read to its end.
  readLines(level, fd.get(), size != 0 ? std::optional<std::uint64_t>(size) : std::nullopt);
  return level;
}

Level unopenedLevel(const std::string& path, const FileRefusal& refusal,
                    const ReadOptions& options) {
  Level level(options);
  level.path = path;
  level.file = path;
  level.isFolder = refusal.kind == Refused::Folder;
  cannotOpen(level, refusal.words());
  return level;
}

}  // namespace level
