#ifndef QUELLON_TESTS_DATA_DATATESTSUPPORT_H
#define QUELLON_TESTS_DATA_DATATESTSUPPORT_H

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "testFiles.h"

namespace datatest {

// One brick placed at a cell, column before row.
struct Cell {
  std::uint64_t column;
  std::uint64_t row;
  std::uint32_t category;
  std::uint32_t subCategory;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

inline Pairs pairsOf(const MatrixTemp2D<BrickData>& matrix) {
  Pairs pairs;
  for (const BrickData& brick : matrix.data) pairs.emplace_back(brick.category, brick.subCategory);
  return pairs;
}

using testfiles::readBytes;
using testfiles::TempDir;
using testfiles::writeBytes;

// The names in a folder, hidden ones included (a leftover temporary file would show here).
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace datatest

#endif
