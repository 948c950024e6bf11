#include "data/saveAndReadGrids.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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
// " .", the missing colon after "Error") is the log line's fixed wording, part of the log
// format, and the command-line tool reports the same text.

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
    forEachSavedLine(matrix_,
                     [this](const GridLine& line, std::string_view text) { addLine(line, text); });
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

  void addLine(const GridLine& line, std::string_view text) {
    if (used_ + text.size() > WriteChunkSize) flush();
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    lines_.push_back(LineEnd{used_, line.column, line.row});
    hasWritten_ = true;
    lastColumn_ = line.column;
    lastRow_ = line.row;
  }

  // Sends the buffered lines to the file.
  void flush() {
    const std::size_t done = writeAll(fd_, buffer_.get(), used_);
    reached_ += done;
    if (done < used_) {
      // The first byte not written belongs to the line that failed.
      for (const LineEnd& line : lines_) {
        if (line.end > done) throw writerLineError(shownPath_, line.column, line.row);
      }
      throw finishFailure(std::string());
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

void forEachSavedLine(const MatrixTemp2D<BrickData>& matrix,
                      const std::function<void(const GridLine&, std::string_view)>& visit) {
  if (matrix.width == 0 || matrix.height == 0) return;
  // width x height cells, or fewer if the data holds fewer.
  std::uint64_t cells = matrix.data.size();
  if (matrix.width <= cells / matrix.height) cells = matrix.width * matrix.height;
  char text[GridLineCapacity];
  for (std::uint64_t element = 0; element < cells; ++element) {
    const BrickData& brick = matrix.data[static_cast<std::size_t>(element)];
    if (brick.category == 0) continue;
    const GridLine line{element / matrix.width, element % matrix.width, brick.category,
                        brick.subCategory};
    const char* const end = formatGridLine(text, line);
    visit(line, std::string_view(text, static_cast<std::size_t>(end - text)));
  }
}

std::string savedGridForm(const MatrixTemp2D<BrickData>& matrix) {
  std::string bytes;
  forEachSavedLine(matrix, [&bytes](const GridLine&, std::string_view text) { bytes += text; });
  return bytes;
}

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
  FileRefusal refusal;
  const FileDescriptor file = wholefile::openRegular(path, refusal);
  if (!file.valid()) throw readerOpenError(shownPath);
  const int fd = file.get();

  // The file is read in chunks and each line parsed as its bytes come, so memory stays the
  // same for a file or a line of any length.
  std::unique_ptr<char[]> buffer(new char[ReadChunkSize]);
  GridLineSplitter splitter;
  GridLineParser parser;
  std::uint64_t lineNumber = 1;
  const auto part = [&](const char* begin, const char* end, bool endsLine) {
    if (!parser.feed(begin, end)) throw readerLineError(shownPath, lineNumber);
    if (!endsLine) return;
    applyLine(parser, lineNumber, matrix, shownPath);
    parser = GridLineParser();
    ++lineNumber;
  };
  const int error =
      readAll(fd, buffer.get(), ReadChunkSize, [&](const char* bytes, std::size_t count) {
        splitter.feed(bytes, bytes + count, part);
        return true;
      });
  // A read error is reported as the line that could not be read.
  if (error != 0) throw readerLineError(shownPath, lineNumber);
  splitter.finish(part);
}
