#ifndef QUELLON_DATA_DATA_H
#define QUELLON_DATA_DATA_H

#include <cstdint>
#include <filesystem>
#include <vector>

#include "data/brickData.h"

// Cells stored row by row: the element of column c and row r is data[c + r * width].
template <typename T>
struct MatrixTemp2D {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<T> data;
};

// The level grid. Every operation takes the column before the row; row 0 is the top row.
// The size is fixed at construction.
//
// Out-of-range indices never touch memory outside the matrix: changeSquare and clearLine
// then do nothing, and getData gives a reference to a shared empty brick (0, 0). The shifts do
// nothing on a matrix with no rows or no columns. The constructor throws std::bad_alloc when
// width x height cells cannot be stored (including a product that overflows).
class GridData {
 public:
  GridData(std::uint64_t width, std::uint64_t height);

  std::uint64_t width() const;
  std::uint64_t height() const;
  void changeSquare(std::uint64_t column, std::uint64_t row, const BrickData& brick);
  const BrickData& getData(std::uint64_t column, std::uint64_t row) const;
  void resetMatrix();
  void clearLine(std::uint64_t row);
  // Every row moves one row down; the bottom row is lost and the top row ends empty.
  void shiftDownData();
  // Every row moves one row up; the top row is lost and the bottom row ends empty.
  void shiftUpData();

  // Grid file reader and writer, see saveAndReadGrids.h; they throw std::runtime_error.
  void readFile(const std::filesystem::path& path);
  void saveToFile(const std::filesystem::path& path) const;

  const MatrixTemp2D<BrickData>& getMatrix() const { return matrix; }

 private:
  MatrixTemp2D<BrickData> matrix;
};

#endif
