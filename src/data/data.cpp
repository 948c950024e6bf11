/*
 * Keeps the level in one row-by-row vector. The constructor makes its length width times height,
 * and the index checks and shifts rely on that equality. Edits overwrite cells in place without
 * resizing, and file work is passed to the grid reader and writer.
 */
#include "data/data.h"

#include <algorithm>
#include <limits>
#include <new>

#include "data/saveAndReadGrids.h"

namespace {

std::size_t cellCount(std::uint64_t width, std::uint64_t height) {
  // A size whose cell count overflows, or is more than a vector can hold, cannot be stored.
  const std::uint64_t maxCells = std::vector<BrickData>().max_size();
  // Dividing avoids the overflow being tested for: 2^33 by 2^31 would multiply to 0 in 64 bits and
  // pass.
  if (height != 0 && width > maxCells / height) throw std::bad_alloc();
  return static_cast<std::size_t>(width * height);
}

}  // namespace

GridData::GridData(std::uint64_t width, std::uint64_t height) {
  matrix.data.resize(cellCount(width, height));
  matrix.width = width;
  matrix.height = height;
}

std::uint64_t GridData::width() const {
  return matrix.width;
}

std::uint64_t GridData::height() const {
  return matrix.height;
}

void GridData::changeSquare(std::uint64_t column, std::uint64_t row, const BrickData& brick) {
  // The column needs its own check: at width 10, column 10 of row 0 would land on index 10, the
  // first cell of row 1.
  if (column >= matrix.width || row >= matrix.height) return;
  matrix.data[column + row * matrix.width] = brick;
}

// The reference follows the position, not the brick: after a shift or an edit it shows the cell's
// new content.
const BrickData& GridData::getData(std::uint64_t column, std::uint64_t row) const {
  static const BrickData emptyBrick;
  if (column >= matrix.width || row >= matrix.height) return emptyBrick;
  return matrix.data[column + row * matrix.width];
}

void GridData::resetMatrix() {
  std::fill(matrix.data.begin(), matrix.data.end(), BrickData());
}

void GridData::clearLine(std::uint64_t row) {
  if (row >= matrix.height) return;
  const auto rowStart = matrix.data.begin() + static_cast<std::ptrdiff_t>(row * matrix.width);
  std::fill(rowStart, rowStart + static_cast<std::ptrdiff_t>(matrix.width), BrickData());
}

void GridData::shiftDownData() {
  if (matrix.width == 0 || matrix.height == 0) return;
  const auto width = static_cast<std::ptrdiff_t>(matrix.width);
  // Rows 0 .. height-2 move to rows 1 .. height-1; copying from the back copies each row
  // before it is overwritten.
  std::copy_backward(matrix.data.begin(), matrix.data.end() - width, matrix.data.end());
  std::fill(matrix.data.begin(), matrix.data.begin() + width, BrickData());
}

void GridData::shiftUpData() {
  if (matrix.width == 0 || matrix.height == 0) return;
  const auto width = static_cast<std::ptrdiff_t>(matrix.width);
  // Copying from the front reads each row before it is overwritten, the reverse of shiftDownData.
  // With a single row nothing is copied and the fill below empties it.
  std::copy(matrix.data.begin() + width, matrix.data.end(), matrix.data.begin());
  std::fill(matrix.data.end() - width, matrix.data.end(), BrickData());
}

void GridData::readFile(const std::filesystem::path& path) {
  readStdGridFromFile(path, matrix);
}

void GridData::saveToFile(const std::filesystem::path& path) const {
  saveStdGridToFile(path, matrix);
}
