/*
 * Words cells, positions and categories for people to read, and lists the bricks placed on a grid.
 * The catalogue lookup kindOf decides which brick a cell holds and which half of it; what the
 * catalogue lacks is worded by its numbers. placedBricks joins two matching halves through
 * formsPair, and placedName uses the result to leave out the half.
 */
#include "level/brickNames.h"

namespace level {

using catalogue::BrickPart;

std::string pairText(const BrickData& cell) {
  return std::to_string(cell.category) + ":" + std::to_string(cell.subCategory);
}

std::string placeText(std::uint64_t row, std::uint64_t column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

std::string brickName(const BrickData& cell) {
  if (cell.category == 0) return "";
  const BrickKind kind = kindOf(cell);
  if (kind.brick == nullptr) return "unlisted brick " + pairText(cell);
  return kind.brick->label;
}

std::string cellName(const BrickData& cell) {
  switch (kindOf(cell).part) {
    case BrickPart::LeftHalf:
      return brickName(cell) + " (left half)";
    case BrickPart::RightHalf:
      return brickName(cell) + " (right half)";
    case BrickPart::Whole:
      break;
  }
  return brickName(cell);
}

std::string categoryTitle(std::uint32_t category) {
  for (const catalogue::CatalogueCategory& entry : catalogue::categories())
    if (entry.number == category) return entry.title;
  return "category " + std::to_string(category);
}

// The right cell needs no lookup: if 3:4 is a left half, only 3:5 completes it.
bool formsPair(const BrickData& left, const BrickData& right) {
  const BrickKind leftKind = kindOf(left);
  return leftKind.part == BrickPart::LeftHalf && right.category == left.category &&
         right.subCategory == left.subCategory + 1;
}

std::vector<PlacedBrick> placedBricks(const GridData& grid) {
  std::vector<PlacedBrick> placed;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      const BrickData& cell = grid.getData(column, row);
      if (cell.category == 0) continue;
      // The width is tested first, so the last column never reads past its row.
      const bool complete =
          column + 1 < grid.width() && formsPair(cell, grid.getData(column + 1, row));
      placed.push_back({row, column, cell, kindOf(cell).part, complete});
      // Steps over the right half: a pair at columns 4 and 5 continues at 6.
      if (complete) ++column;
    }
  }
  return placed;
}

std::string placedName(const PlacedBrick& placed) {
  return placed.complete ? brickName(placed.cell) : cellName(placed.cell);
}

}  // namespace level
