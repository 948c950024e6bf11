#ifndef QUELLON_LEVEL_LEVELCHECK_H
#define QUELLON_LEVEL_LEVELCHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "level/brickPacks.h"
#include "level/levelRead.h"

// The problems of a level's bricks, which need the loaded packs.
namespace level {

// Adds the problems of the bricks themselves: unknown-brick, broken-two-cell-brick and
// empty-level (only for a level whose every line was read: one whose lines were refused may
// well hold bricks); sorts the problems and keeps the first ones. With a sink, hands them on.
void checkBricks(Level& level, const BrickPacks& packs);

// Adds problems found once the level is read (at most a few per cell; those of cells on the
// line that set the cell, see placeOnCell) as ProblemCollector::addAfterRead does. With a sink,
// hands every problem held on: the last call for the level, in place of checkBricks or
// deliverProblems.
void addProblems(Level& level, std::vector<Problem> found);

// Puts a problem of the cell at (row, column) on the line that set it, its place the brick on
// that line (its category and sub-category), as check shows the bricks' problems.
void placeOnCell(const Level& level, std::uint64_t row, std::uint64_t column, Problem& problem);

// Whether the packs can draw every brick of the grid: false when the image of one cannot be
// drawn (BrickImage::failure), so that a drawing of the grid fails.
bool packsDraw(const GridData& grid, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options = {});

}  // namespace level

#endif
