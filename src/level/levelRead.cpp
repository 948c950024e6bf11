#include "level/levelRead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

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

// Reads a level's lines as the editor's reader splits them (GridLineSplitter). Each line is
// checked as its bytes come, so nothing but the current line's first bytes is kept.
class LevelLines {
 public:
  explicit LevelLines(Level& level) : level_(level) {
    if ((level.options.keptCodes & BrickCodes) != 0)
      level.cellSources.resize(static_cast<std::size_t>(GridColumns * GridRows));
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
    splitter_.feed(p, end, [this](const char* partStart, const char* partEnd, bool endsLine) {
      takePart(partStart, partEnd, endsLine);
    });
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
    parser_ = GridLineParser();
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
    setBy = lineNumber_;
    if (!level_.cellSources.empty()) {
      Level::CellSource& source = level_.cellSources[index];
      source.length = static_cast<std::uint8_t>(excerptView_.size());
      std::memcpy(source.text, excerptView_.data(), excerptView_.size());
      source.cut = excerptCut_;
      source.column = parser_.fieldStart(2) + 1;
      source.brickEnd = parser_.fieldStart(3);
    }
    level_.grid.changeSquare(line.column, line.row, BrickData(line.category, line.subCategory));
  }

  Level& level_;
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
