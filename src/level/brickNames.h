#ifndef QUELLON_LEVEL_BRICKNAMES_H
#define QUELLON_LEVEL_BRICKNAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/brickData.h"
#include "data/data.h"

// Bricks named for people, from the one brick catalogue: "Gold brick" for either half of a gold
// brick, and a name for the pairs the catalogue does not list.
namespace level {

using catalogue::BrickKind;
using catalogue::kindOf;

// The catalogue label ("Gold brick", for either half), or "unlisted brick 9:0" (category 9,
// sub-category 0) for a pair the catalogue lacks; "" for an empty cell.
std::string brickName(const BrickData& cell);
// The brick name with the half it shows: "Gold brick (left half)", "Blue brick".
std::string cellName(const BrickData& cell);
// The catalogue title of a category ("Rich brick"), or "category 9" for one it lacks.
std::string categoryTitle(std::uint32_t category);
// "9:0": a pair as the grid file writes it, category then sub-category.
std::string pairText(const BrickData& cell);
// "row 3, column 5": a cell as every message names it.
std::string placeText(std::uint64_t row, std::uint64_t column);

// Whether `left` and `right`, side by side in a row, are the two halves of one two-cell brick.
bool formsPair(const BrickData& left, const BrickData& right);

// One brick of a level: a one-cell brick, a two-cell brick with both halves (named once, at
// its left half) or a half whose other half is not beside it.
struct PlacedBrick {
  std::uint64_t row;
  std::uint64_t column;
  // Of a complete two-cell brick, its left half.
  BrickData cell;
  catalogue::BrickPart part;
  // A complete two-cell brick: `cell` at `column` and its right half at `column + 1`.
  bool complete;
};

// The bricks of the grid, row by row from the top, left to right.
std::vector<PlacedBrick> placedBricks(const GridData& grid);
// A complete two-cell brick by its brick name ("Gold brick"), anything else by its cell name
// ("Silver brick (left half)", "Blue brick").
std::string placedName(const PlacedBrick& placed);

}  // namespace level

#endif
