#ifndef QUELLON_TESTS_TILED_TILEDLEVELS_H
#define QUELLON_TESTS_TILED_TILEDLEVELS_H

// Levels that cover the tileset, and the maps quellon-grid convert makes of them.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/brickCatalogue.h"
#include "gridToolProcess.h"

namespace tiledtest {

// Cells by (row, column): category and sub-category.
using Cells = std::map<std::pair<int, int>, std::pair<std::uint32_t, std::uint32_t>>;

// The grid file of the cells, row by row as the editor saves it.
inline std::string gridText(const Cells& cells) {
  std::string text;
  for (const auto& [place, brick] : cells) {
    text += std::to_string(place.first) + " " + std::to_string(place.second) + " " +
            std::to_string(brick.first) + " " + std::to_string(brick.second) + "\n";
  }
  return text;
}

// Every image of the catalogue once, row by row, a two-cell brick never split over two rows.
inline Cells everyBrick() {
  Cells cells;
  int at = 0;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    if (brick.twoCells && at % 20 == 19) ++at;
    cells[{at / 20, at % 20}] = {brick.category, brick.subCategory};
    ++at;
    if (brick.twoCells) {
      cells[{at / 20, at % 20}] = {brick.category, brick.subCategory + 1};
      ++at;
    }
  }
  return cells;
}

// Every cell holds a brick.
inline Cells fullLevel() {
  Cells cells;
  for (int row = 0; row < 15; ++row) {
    for (int column = 0; column < 20; column += 2) {
      if (row % 3 == 0) {
        cells[{row, column}] = {2, static_cast<std::uint32_t>(column % 8)};
        cells[{row, column + 1}] = {2, static_cast<std::uint32_t>(column % 8 + 1)};
      } else {
        cells[{row, column}] = {4, static_cast<std::uint32_t>(column % 9)};
        cells[{row, column + 1}] = {1, static_cast<std::uint32_t>(row % 4)};
      }
    }
  }
  return cells;
}

struct LevelCase {
  const char* name;
  std::string grid;
};

// The levels every conversion is tried on: every brick, two-cell bricks' left halves in the last
// column (as the editor places them there) beside a whole one ending there, a full level and an
// empty one.
inline std::vector<LevelCase> levelCases() {
  return {
      {"every brick", gridText(everyBrick())},
      {"two-cell bricks at the last column", "0 19 2 6\n5 18 2 2\n5 19 2 3\n7 19 2 0\n14 19 2 4\n"},
      {"full", gridText(fullLevel())},
      {"empty", ""},
  };
}

// quellon-grid's working folder, with the bytes a level converted back must come to.
class TiledWork : public gridtooltest::GridTool {
 protected:
  // What fmt prints for the level: the saved form a conversion back must give.
  std::string savedForm(const std::string& grid) {
    gridtooltest::RunOptions options;
    options.input = file("saved-form-input.grid", grid);
    const gridtooltest::Outcome result = run({"fmt", "-"}, options);
    EXPECT_TRUE(gridtooltest::quietSuccess(result));
    return result.out;
  }
};

}  // namespace tiledtest

#endif
