#include "level/levelMerge.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "data/gridLine.h"
#include "level/brickNames.h"
#include "level/conflictMark.h"

namespace level {

namespace {

using Cells = std::vector<std::uint64_t>;

bool same(const BrickData& a, const BrickData& b) {
  if (a.category == 0 || b.category == 0) return a.category == b.category;
  return a.category == b.category && a.subCategory == b.subCategory;
}

// Every empty cell written (0, 0), whatever sub-category it held: empties compare and print so.
GridData normalised(const GridData& grid) {
  GridData copy = grid;
  for (std::uint64_t row = 0; row < grid.height(); ++row)
    for (std::uint64_t column = 0; column < grid.width(); ++column)
      if (grid.getData(column, row).category == 0) copy.changeSquare(column, row, BrickData());
  return copy;
}

// Whether the cells (column, row) and (column + 1, row) hold one complete two-cell brick.
bool pairAt(const GridData& grid, std::uint64_t column, std::uint64_t row) {
  return column + 1 < grid.width() &&
         formsPair(grid.getData(column, row), grid.getData(column + 1, row));
}

bool pairInAny(const std::vector<const GridData*>& grids, std::uint64_t column, std::uint64_t row) {
  return std::any_of(grids.begin(), grids.end(),
                     [&](const GridData* grid) { return pairAt(*grid, column, row); });
}

// The cells of `marked` (a flag per column) and every cell a two-cell brick of one of `grids`
// joins to a marked one: a brick is marked whole.
void markWholeBricks(std::vector<bool>& marked, const std::vector<const GridData*>& grids,
                     std::uint64_t row, std::uint64_t first, std::uint64_t last) {
  for (bool grown = true; grown;) {
    grown = false;
    for (std::uint64_t column = first; column < last; ++column) {
      if (marked[column] == marked[column + 1] || !pairInAny(grids, column, row)) continue;
      marked[column] = marked[column + 1] = true;
      grown = true;
    }
  }
}

// A run of cells of one row, first to last, that decide together.
struct Unit {
  std::uint64_t first;
  std::uint64_t last;
};

// The row's cells in units: neighbours that a two-cell brick of any of `grids` joins.
std::vector<Unit> unitsOf(const std::vector<const GridData*>& grids, std::uint64_t row,
                          std::uint64_t width) {
  std::vector<Unit> units;
  for (std::uint64_t column = 0; column < width; ++column) {
    if (!units.empty() && units.back().last + 1 == column && pairInAny(grids, column - 1, row)) {
      units.back().last = column;
    } else {
      units.push_back({column, column});
    }
  }
  return units;
}

bool unitChanged(const GridData& from, const GridData& to, const Unit& unit, std::uint64_t row) {
  for (std::uint64_t column = unit.first; column <= unit.last; ++column)
    if (!same(from.getData(column, row), to.getData(column, row))) return true;
  return false;
}

// The three versions in the frame the merge is made in.
struct Versions {
  const GridData& base;
  const GridData& ours;
  const GridData& theirs;
};

// Decides one unit of the row into `merged`; for a conflict, adds its cells to `conflicts`.
void decideUnit(const Versions& v, const Unit& unit, std::uint64_t row, GridData& merged,
                std::vector<MergeConflict>& conflicts) {
  const bool oursChanged = unitChanged(v.base, v.ours, unit, row);
  const bool theirsChanged = unitChanged(v.base, v.theirs, unit, row);
  const GridData* source = &v.base;
  if (oursChanged) {
    source = &v.ours;
  } else if (theirsChanged) {
    source = &v.theirs;
  }
  for (std::uint64_t column = unit.first; column <= unit.last; ++column)
    merged.changeSquare(column, row, source->getData(column, row));
  if (!oursChanged || !theirsChanged || !unitChanged(v.ours, v.theirs, unit, row)) return;
  std::vector<bool> marked(v.base.width(), false);
  for (std::uint64_t column = unit.first; column <= unit.last; ++column)
    marked[column] = !same(v.ours.getData(column, row), v.theirs.getData(column, row));
  markWholeBricks(marked, {&v.ours, &v.theirs}, row, unit.first, unit.last);
  for (std::uint64_t column = unit.first; column <= unit.last; ++column) {
    if (marked[column])
      conflicts.push_back(
          {row, column, v.ours.getData(column, row), v.theirs.getData(column, row), false});
  }
}

// Merges one row: unit by unit, and units joined again wherever the bricks chosen for two of
// them would make a two-cell brick across their border that no version has there.
void mergeRow(const Versions& v, std::uint64_t row, GridData& merged,
              std::vector<MergeConflict>& conflicts) {
  std::vector<Unit> units = unitsOf({&v.base, &v.ours, &v.theirs}, row, v.base.width());
  std::vector<MergeConflict> found;
  for (bool joined = true; joined;) {
    joined = false;
    found.clear();
    for (const Unit& unit : units) decideUnit(v, unit, row, merged, found);
    for (std::size_t k = 0; k + 1 < units.size(); ++k) {
      if (!pairAt(merged, units[k].last, row)) continue;
      units[k].last = units[k + 1].last;
      units.erase(units.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      joined = true;
      break;
    }
  }
  conflicts.insert(conflicts.end(), found.begin(), found.end());
}

struct ShiftFit {
  // Cells where the side differs from the shifted base.
  std::uint64_t differences = 0;
  // Bricks the side placed (differing from the base) that the shifted base has in their cells.
  std::uint64_t explained = 0;
};

ShiftFit fitOf(const GridData& base, const GridData& side, std::int64_t rows) {
  static const BrickData empty;
  const auto height = static_cast<std::int64_t>(base.height());
  ShiftFit fit;
  for (std::int64_t row = 0; row < height; ++row) {
    const std::int64_t from = row - rows;
    for (std::uint64_t column = 0; column < base.width(); ++column) {
      const BrickData& predicted = from >= 0 && from < height
                                       ? base.getData(column, static_cast<std::uint64_t>(from))
                                       : empty;
      const BrickData& actual = side.getData(column, static_cast<std::uint64_t>(row));
      if (!same(actual, predicted)) {
        ++fit.differences;
      } else if (actual.category != 0 &&
                 !same(actual, base.getData(column, static_cast<std::uint64_t>(row)))) {
        ++fit.explained;
      }
    }
  }
  return fit;
}

void checkSizes(const GridData& base, const GridData& ours, const GridData& theirs) {
  const auto sameSize = [&base](const GridData& grid) {
    return grid.width() == base.width() && grid.height() == base.height();
  };
  if (!sameSize(ours) || !sameSize(theirs))
    throw std::runtime_error("the three versions of a level to merge are not of one size");
}

// Whether the row is one that a shift by `rows` pushes off the grid.
bool pushedOffRow(std::uint64_t row, std::int64_t rows, std::uint64_t height) {
  const std::int64_t to = static_cast<std::int64_t>(row) + rows;
  return to < 0 || to >= static_cast<std::int64_t>(height);
}

// Edits of theirs, which ours' shift pushed off the grid, in `row`: conflicts at their cells
// between the merged level's brick there, which stays, and theirs'.
void theirsPushedOff(const GridData& base, const GridData& theirs, std::uint64_t row,
                     const GridData& merged, std::vector<MergeConflict>& conflicts) {
  const std::uint64_t width = base.width();
  std::vector<bool> marked(width, false);
  bool any = false;
  for (std::uint64_t column = 0; column < width; ++column) {
    const BrickData& edit = theirs.getData(column, row);
    marked[column] = edit.category != 0 && !same(edit, base.getData(column, row)) &&
                     !same(edit, merged.getData(column, row));
    any = any || marked[column];
  }
  if (!any) return;
  markWholeBricks(marked, {&merged, &theirs}, row, 0, width - 1);
  for (std::uint64_t column = 0; column < width; ++column) {
    if (marked[column])
      conflicts.push_back(
          {row, column, merged.getData(column, row), theirs.getData(column, row), true});
  }
}

// Edits of ours, which theirs' shift pushed off the grid, in `row`: the merged level shows ours'
// bricks in the units of the row that hold them, each cell a conflict with theirs' brick there;
// a brick of ours that the merge had carried into such a cell is a conflict of its own.
void oursPushedOff(const Versions& frame, const GridData& ours, std::uint64_t row,
                   const GridData& base, GridData& merged, std::vector<MergeConflict>& conflicts) {
  const std::uint64_t width = base.width();
  std::vector<bool> pushed(width, false);
  bool any = false;
  for (std::uint64_t column = 0; column < width; ++column) {
    const BrickData& edit = ours.getData(column, row);
    pushed[column] = edit.category != 0 && !same(edit, base.getData(column, row)) &&
                     !same(edit, frame.theirs.getData(column, row));
    any = any || pushed[column];
  }
  if (!any) return;
  const GridData before = merged;
  const std::vector<Unit> units =
      unitsOf({&frame.base, &frame.ours, &frame.theirs, &before, &ours}, row, width);
  // The units that show ours', grown while ours' bricks at their border would make a two-cell
  // brick with the merged level's next cell.
  std::vector<bool> shown(units.size(), false);
  for (std::size_t k = 0; k < units.size(); ++k)
    for (std::uint64_t column = units[k].first; column <= units[k].last; ++column)
      shown[k] = shown[k] || pushed[column];
  for (bool grown = true; grown;) {
    grown = false;
    merged = before;
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (!shown[k]) continue;
      for (std::uint64_t column = units[k].first; column <= units[k].last; ++column)
        merged.changeSquare(column, row, ours.getData(column, row));
    }
    for (std::size_t k = 0; k + 1 < units.size(); ++k) {
      if (shown[k] == shown[k + 1] || !pairAt(merged, units[k].last, row)) continue;
      shown[k] = shown[k + 1] = true;
      grown = true;
    }
  }
  const auto conflictAt = [&conflicts, row](std::uint64_t column) {
    return std::any_of(conflicts.begin(), conflicts.end(),
                       [&](const MergeConflict& c) { return c.row == row && c.column == column; });
  };
  std::vector<bool> marked(width, false);
  std::vector<bool> hidden(width, false);
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (!shown[k]) continue;
    for (std::uint64_t column = units[k].first; column <= units[k].last; ++column) {
      const BrickData& had = before.getData(column, row);
      const BrickData& theirsBrick = frame.theirs.getData(column, row);
      hidden[column] = !same(had, ours.getData(column, row)) && !same(had, theirsBrick);
      marked[column] =
          hidden[column] || !same(ours.getData(column, row), theirsBrick) || conflictAt(column);
    }
  }
  markWholeBricks(marked, {&ours, &frame.theirs}, row, 0, width - 1);
  for (std::uint64_t column = 0; column < width; ++column) {
    if (!marked[column]) continue;
    const BrickData& theirsBrick = frame.theirs.getData(column, row);
    if (hidden[column] && !conflictAt(column))
      conflicts.push_back({row, column, before.getData(column, row), theirsBrick, false});
    conflicts.push_back({row, column, ours.getData(column, row), theirsBrick, true});
  }
}

// Both sides shift the level, by different rows: nothing of either can be carried into the
// other, so the merged level is ours, and each unit where the sides differ is a conflict.
void conflictWherever(const GridData& ours, const GridData& theirs, LevelMerge& merge) {
  merge.grid = ours;
  for (std::uint64_t row = 0; row < ours.height(); ++row) {
    for (const Unit& unit : unitsOf({&ours, &theirs}, row, ours.width())) {
      if (!unitChanged(ours, theirs, unit, row)) continue;
      std::vector<bool> marked(ours.width(), false);
      for (std::uint64_t column = unit.first; column <= unit.last; ++column)
        marked[column] = !same(ours.getData(column, row), theirs.getData(column, row));
      markWholeBricks(marked, {&ours, &theirs}, row, unit.first, unit.last);
      for (std::uint64_t column = unit.first; column <= unit.last; ++column) {
        if (marked[column])
          merge.conflicts.push_back(
              {row, column, ours.getData(column, row), theirs.getData(column, row), false});
      }
    }
  }
}

}  // namespace

GridData shiftedGrid(const GridData& grid, std::int64_t rows) {
  GridData moved = grid;
  const auto height = static_cast<std::int64_t>(grid.height());
  if (rows >= height || -rows >= height) {
    moved.resetMatrix();
    return moved;
  }
  for (std::int64_t step = 0; step < rows; ++step) moved.shiftDownData();
  for (std::int64_t step = 0; step < -rows; ++step) moved.shiftUpData();
  return moved;
}

std::int64_t findShift(const GridData& base, const GridData& side) {
  if (side.width() != base.width() || side.height() != base.height()) return 0;
  const ShiftFit none = fitOf(base, side, 0);
  if (none.differences == 0) return 0;
  std::uint64_t placed = 0;
  for (std::uint64_t row = 0; row < base.height(); ++row) {
    for (std::uint64_t column = 0; column < base.width(); ++column) {
      const BrickData& brick = side.getData(column, row);
      if (brick.category != 0 && !same(brick, base.getData(column, row))) ++placed;
    }
  }
  std::int64_t best = 0;
  ShiftFit bestFit;
  bool tied = false;
  const auto height = static_cast<std::int64_t>(base.height());
  for (std::int64_t distance = 1; distance < height; ++distance) {
    for (const std::int64_t rows : {distance, -distance}) {
      const ShiftFit fit = fitOf(base, side, rows);
      const auto key = std::make_tuple(fit.differences, -static_cast<std::int64_t>(fit.explained));
      const auto bestKey =
          std::make_tuple(bestFit.differences, -static_cast<std::int64_t>(bestFit.explained));
      if (best == 0 || key < bestKey) {
        best = rows;
        bestFit = fit;
        tied = false;
      } else if (key == bestKey) {
        tied = true;
      }
    }
  }
  if (best == 0 || tied) return 0;
  if (2 * bestFit.differences > none.differences || 2 * bestFit.explained <= placed) return 0;
  return best;
}

LevelMerge mergeLevels(const GridData& baseGiven, const GridData& oursGiven,
                       const GridData& theirsGiven) {
  checkSizes(baseGiven, oursGiven, theirsGiven);
  const GridData base = normalised(baseGiven);
  const GridData ours = normalised(oursGiven);
  const GridData theirs = normalised(theirsGiven);
  LevelMerge merge{
      GridData(base.width(), base.height()), {}, findShift(base, ours), findShift(base, theirs), 0};
  if (merge.oursShift != 0 && merge.theirsShift != 0 && merge.oursShift != merge.theirsShift) {
    conflictWherever(ours, theirs, merge);
    return merge;
  }
  merge.followedShift = merge.oursShift != 0 ? merge.oursShift : merge.theirsShift;
  const std::int64_t shift = merge.followedShift;
  // Every version in the frame of the side that shifts: the other side's edits carried along.
  const GridData frameBase = shiftedGrid(base, shift);
  const bool oursCarried = shift != 0 && merge.oursShift != shift;
  const bool theirsCarried = shift != 0 && merge.theirsShift != shift;
  const GridData frameOurs = oursCarried ? shiftedGrid(ours, shift) : ours;
  const GridData frameTheirs = theirsCarried ? shiftedGrid(theirs, shift) : theirs;
  const Versions frame{frameBase, frameOurs, frameTheirs};
  for (std::uint64_t row = 0; row < base.height(); ++row)
    mergeRow(frame, row, merge.grid, merge.conflicts);
  if (oursCarried || theirsCarried) {
    for (std::uint64_t row = 0; row < base.height(); ++row) {
      if (!pushedOffRow(row, shift, base.height())) continue;
      if (theirsCarried) {
        theirsPushedOff(base, theirs, row, merge.grid, merge.conflicts);
      } else {
        oursPushedOff(frame, ours, row, base, merge.grid, merge.conflicts);
      }
    }
  }
  std::stable_sort(merge.conflicts.begin(), merge.conflicts.end(),
                   [](const MergeConflict& a, const MergeConflict& b) {
                     return std::tie(a.row, a.column) < std::tie(b.row, b.column);
                   });
  return merge;
}

std::string mergedLevelText(const LevelMerge& merge) {
  std::string text;
  char line[GridLineCapacity];
  const auto write = [&](std::uint64_t row, std::uint64_t column, const BrickData& brick,
                         const BrickData* theirs) {
    char* end = formatGridLine(line, {row, column, brick.category, brick.subCategory});
    if (theirs != nullptr) {
      text.append(line, end - 1);
      text += conflictMark(*theirs);
      text += '\n';
    } else {
      text.append(line, end);
    }
  };
  auto conflict = merge.conflicts.begin();
  const GridData& grid = merge.grid;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      bool marked = false;
      for (;
           conflict != merge.conflicts.end() && conflict->row == row && conflict->column == column;
           ++conflict) {
        write(row, column, conflict->ours, &conflict->theirs);
        marked = true;
      }
      const BrickData& brick = grid.getData(column, row);
      if (!marked && brick.category != 0) write(row, column, brick, nullptr);
    }
  }
  return text;
}

}  // namespace level
