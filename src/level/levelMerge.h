#ifndef QUELLON_LEVEL_LEVELMERGE_H
#define QUELLON_LEVEL_LEVELMERGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"

// Three versions of a level joined cell by cell, as a merge of two designers' branches joins
// them: a common base and two sides, "ours" and "theirs".
//
// A cell one side changed takes that side's brick; a cell both changed the same way takes that
// brick; a cell both changed in two ways is a conflict, and the merged level holds ours' brick
// there. Cells are decided in units: the cells of a row that a two-cell brick joins in any of
// the three versions decide together, so a conflict on one half is a conflict of the whole
// brick, and the merged level never holds a two-cell brick, or a half of one, that neither side
// had in those cells.
//
// A side whose change is the editor's shift of the whole level up or down by some rows (with
// any edits after it) is followed: the other side's edits are carried along, shifted the same
// way, and those the shift pushes off the grid are conflicts at the cell they were made in.
namespace level {

struct MergeConflict {
  std::uint64_t row;
  std::uint64_t column;
  // The brick each side has for the cell ((0, 0) for none); the merged level holds ours'.
  BrickData ours;
  BrickData theirs;
  // Whether the conflict is an edit that a shift of the other side pushed off the grid: the
  // cell is the one the edit was made in, its bricks those the two sides have there. When the
  // shifting side is theirs, ours' edit is the one pushed off and the cell shows it.
  bool pushedOff = false;
};

struct LevelMerge {
  // The merged level.
  GridData grid;
  // Row by row, left to right. A cell has one, or two when an edit pushed off the grid lands
  // where the sides also conflict (or where the merge had placed another brick of ours): that
  // conflict first, then the pushed-off one, whose ours the grid holds.
  std::vector<MergeConflict> conflicts;
  // The shift found on each side, in rows (positive down, negative up; 0 for none), and the one
  // the merge followed: 0 when neither side shifts, or both shift by different rows (then
  // nothing of either side can be carried into the other: the merged level is ours, and every
  // cell where the sides differ is a conflict).
  std::int64_t oursShift = 0;
  std::int64_t theirsShift = 0;
  std::int64_t followedShift = 0;
};

// The rows by which `side` is `base` shifted as the editor's shift does it (rows pushed off the
// edge are lost, those that come in are empty), edits after the shift or not: positive down,
// negative up. 0 unless one shift explains the side clearly better than no shift: it accounts
// for at most half the cells that differ from the base, and for most of the bricks the side
// placed, and no other shift explains it as well.
std::int64_t findShift(const GridData& base, const GridData& side);

// The grid moved by `rows` (positive down) with the editor's shift, one row at a time.
GridData shiftedGrid(const GridData& grid, std::int64_t rows);

// Merges the two sides. Throws std::runtime_error when the three grids are not of one size.
LevelMerge mergeLevels(const GridData& base, const GridData& ours, const GridData& theirs);

// The merged level as a level file: the saved form (each brick's line, row by row), every
// conflict as a line of its cell holding ours' brick ("R C 0 0" for none) and then
// conflictMark(theirs), in its row-major place, so that the editor opens it showing ours.
std::string mergedLevelText(const LevelMerge& merge);

}  // namespace level

#endif
