#include "data/saveAndReadGrids.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/gridLine.h"
#include "data/safeFile.h"
#include "data/wholeFile.h"

// Size of the reader's buffer. The fuzzer builds with a tiny one so that numbers and line ends
// fall across buffer boundaries even in short inputs.
#ifndef QUELLON_GRID_READ_CHUNK
#define QUELLON_GRID_READ_CHUNK 65536
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ReadChunkSize = QUELLON_GRID_READ_CHUNK;
static_assert(ReadChunkSize > 0, "the reader needs a buffer");
constexpr std::size_t WriteChunkSize = 65536;

// ---------------------------------------------------------------------------------------------
// The messages users see in the log window. Their wording ("grid date", the space before
// " .", the missing colon after "Error") is kept byte for byte: stored logs and the tests use
// it, and the command-line tool reports the same text.

std::runtime_error writerOpenError(const std::string& shownPath) {
  return std::runtime_error("Error: couldn't open '" + shownPath +
                            "' file in order to save a grid of quellon.\n");
}

std::runtime_error writerLineError(const std::string& shownPath, std::uint64_t column,
                                   std::uint64_t row) {
  return std::runtime_error("Error couldn't write '" + shownPath + "' file grid date with width: " +
                            std::to_string(column) + " and height " + std::to_string(row) + " .\n");
}

std::runtime_error readerOpenError(const std::string& shownPath) {
  return std::runtime_error("Error: couldn't open '" + shownPath +
                            "' grid file in order to load matrix brick data.\n");
}

std::runtime_error readerLineError(const std::string& shownPath, std::uint64_t lineNumber) {
  return std::runtime_error("Error: couldn't read line number " + std::to_string(lineNumber) +
                            " of '" + shownPath + "' grid file.\n");
}

// ---------------------------------------------------------------------------------------------
// Shared helpers.

// The element of (column, row) when that cell lies inside the matrix and its storage; the
// check also guards a matrix whose data does not hold width x height cells.
bool cellIndex(const MatrixTemp2D<BrickData>& matrix, std::uint64_t column, std::uint64_t row,
               std::size_t& index) {
  if (column >= matrix.width || row >= matrix.height) return false;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (row > (max - column) / matrix.width) return false;
  const std::uint64_t element = row * matrix.width + column;
  if (element >= matrix.data.size()) return false;
  index = static_cast<std::size_t>(element);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reader.

void applyLine(GridLineParser& parser, std::uint64_t lineNumber, MatrixTemp2D<BrickData>& matrix,
               const std::string& shownPath) {
  GridLine line;
  std::size_t index = 0;
  if (!parser.finish(line) || !cellIndex(matrix, line.column, line.row, index)) {
    throw readerLineError(shownPath, lineNumber);
  }
  matrix.data[index].set(line.category, line.subCategory);
}

// ---------------------------------------------------------------------------------------------
// Writer: the grid's lines.

// The grid as the content of a safe replacement. Writes the grid's lines through a buffer, and
// knows for every byte of the buffer the cell whose line it belongs to, so that a failed write
// names the right cell.
class GridContent : public safefile::Content {
 public:
  GridContent(const MatrixTemp2D<BrickData>& matrix, const std::string& shownPath)
      : matrix_(matrix), shownPath_(shownPath), buffer_(new char[WriteChunkSize]) {}

  // Writes every line of the grid, from the descriptor's current offset.
  void writeTo(int fd) override {
    fd_ = fd;
    used_ = 0;
    lines_.clear();
    reached_ = 0;
    hasWritten_ = false;
    // width x height cells, or fewer if the data holds fewer.
    std::uint64_t cells = matrix_.data.size();
    if (matrix_.height == 0) {
      cells = 0;
    } else if (matrix_.width <= cells / matrix_.height) {
      cells = matrix_.width * matrix_.height;
    }
    if (matrix_.width != 0) {
      for (std::uint64_t element = 0; element < cells; ++element) {
        const BrickData& brick = matrix_.data[static_cast<std::size_t>(element)];
        if (brick.category == 0) continue;
        addLine(element / matrix_.width, element % matrix_.width, brick);
      }
    }
    flush();
  }

  std::size_t reached() const override { return reached_; }

  std::runtime_error openFailure(const std::string&) const override {
    return writerOpenError(shownPath_);
  }

  // A failure that shows only after every line was handed over (the final cut, sync or close)
  // names the last cell written, or, for a grid without any brick, is the open-failure
  // message, as no cell was written.
  std::runtime_error finishFailure(const std::string&) const override {
    if (hasWritten_) return writerLineError(shownPath_, lastColumn_, lastRow_);
    return writerOpenError(shownPath_);
  }

 private:
  struct LineEnd {
    std::size_t end;  // offset in the buffer just past the line's line feed
    std::uint64_t column;
    std::uint64_t row;
  };

  void addLine(std::uint64_t row, std::uint64_t column, const BrickData& brick) {
    char line[GridLineCapacity];
    const char* const end =
        formatGridLine(line, GridLine{row, column, brick.category, brick.subCategory});
    const std::size_t length = static_cast<std::size_t>(end - line);
    if (used_ + length > WriteChunkSize) flush();
    std::memcpy(buffer_.get() + used_, line, length);
    used_ += length;
    lines_.push_back(LineEnd{used_, column, row});
    hasWritten_ = true;
    lastColumn_ = column;
    lastRow_ = row;
  }

  // Sends the buffered lines to the file.
  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The first byte not written belongs to the line that failed.
        for (const LineEnd& line : lines_) {
          if (line.end > done) throw writerLineError(shownPath_, line.column, line.row);
        }
        throw finishFailure(std::string());
      }
      done += static_cast<std::size_t>(n);
      reached_ += static_cast<std::size_t>(n);
    }
    used_ = 0;
    lines_.clear();
  }

  const MatrixTemp2D<BrickData>& matrix_;
  const std::string& shownPath_;
  std::unique_ptr<char[]> buffer_;
  int fd_ = -1;
  std::size_t used_ = 0;
  std::vector<LineEnd> lines_;
  std::size_t reached_ = 0;  // bytes that reached the file since writeTo began
  bool hasWritten_ = false;
  std::uint64_t lastColumn_ = 0;
  std::uint64_t lastRow_ = 0;
};

}  // namespace

void saveStdGridToFile(const fs::path& path, const MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error(
        "Error: couldn't open grid file to save matrix because the file path is empty.\n");
  }
  const std::string shownPath = path.u8string();
  GridContent content(matrix, shownPath);
  safefile::replace(path, content);
}

void readStdGridFromFile(const fs::path& path, MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error("Error: couldn't open grid file, because the path is empty.\n");
  }
  const std::string shownPath = path.u8string();

  // Only a regular file is read, opened without anything that could block.
  std::string reason;
  const FileDescriptor file = wholefile::openRegular(path, reason);
  if (!file.valid()) throw readerOpenError(shownPath);
  const int fd = file.get();

  // The file is read in chunks and each line parsed as its bytes come, so memory stays the
  // same for a file or a line of any length.
  std::unique_ptr<char[]> buffer(new char[ReadChunkSize]);
  GridLineParser parser;
  std::uint64_t lineNumber = 1;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), ReadChunkSize);
    if (n < 0 && errno == EINTR) continue;
    // A read error is reported as the line that could not be read.
    if (n < 0) throw readerLineError(shownPath, lineNumber);
    if (n == 0) break;
    const char* p = buffer.get();
    const char* const end = p + n;
    while (p != end) {
      const char* const lineFeed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!parser.feed(p, lineFeed != nullptr ? lineFeed : end)) {
        throw readerLineError(shownPath, lineNumber);
      }
      if (lineFeed == nullptr) break;
      applyLine(parser, lineNumber, matrix, shownPath);
      parser = GridLineParser();
      ++lineNumber;
      p = lineFeed + 1;
    }
  }
  // A last line without a line feed still counts.
  if (parser.hasBytes()) applyLine(parser, lineNumber, matrix, shownPath);
}
