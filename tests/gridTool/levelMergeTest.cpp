// The three-way merge of levels: the cells each side changed, the two-cell bricks decided whole,
// a shift of the whole level on one side followed, and the file that carries the conflicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "data/data.h"
#include "data/gridLine.h"
#include "data/saveAndReadGrids.h"
#include "level/levelMerge.h"
#include "level/levelRead.h"

namespace {

using level::LevelMerge;
using level::MergeConflict;

// The cells the lines set over `grid` ("R C 0 0" empties a cell).
GridData withLines(GridData grid, const std::string& lines) {
  // Lines must each end in a newline: the search for it gives both the end of the line and the
  // start of the next one, and without it `end` would be npos. An empty string skips the loop and
  // leaves the grid as it came.
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    GridLine line;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a grid.
    EXPECT_TRUE(parseGridLine(lines.data() + at, lines.data() + end, line)) << lines;
    // The text gives the row first, changeSquare takes the column first. Lines are applied in
    // order over the cells already there, which is how an edit replaces or empties a brick of the
    // base.
    grid.changeSquare(line.column, line.row, BrickData(line.category, line.subCategory));
    at = end + 1;
  }
  return grid;
}

// Starts from an empty grid of the full level size, so the lines need to name only the bricks.
GridData gridOf(const std::string& lines) {
  return withLines(GridData(level::GridColumns, level::GridRows), lines);
}

// A version of the level: the base shifted by `shift` rows (positive down) as the editor shifts
// it, then the edits' lines.
struct Version {
  // Applied before the edits, so the edits' rows count in the level as already shifted: after a
  // shift of 3, the brick of base cell 2 2 is removed by "5 2 0 0".
  std::int64_t shift;
  const char* edits;
};

GridData versionOf(const GridData& base, const Version& version) {
  return withLines(level::shiftedGrid(base, version.shift), version.edits);
}

// "R C CAT:SUB CAT:SUB" (ours, then theirs), " pushed" for an edit pushed off the grid, "; "
// between conflicts.
std::string conflictsText(const LevelMerge& merge) {
  // Conflicts are written in the order the merge lists them, so the expected strings pin that
  // order as well as the cells and values.
  std::string text;
  for (const MergeConflict& c : merge.conflicts) {
    if (!text.empty()) text += "; ";
    text += std::to_string(c.row) + " " + std::to_string(c.column) + " " +
            std::to_string(c.ours.category) + ":" + std::to_string(c.ours.subCategory) + " " +
            std::to_string(c.theirs.category) + ":" + std::to_string(c.theirs.subCategory);
    if (c.pushedOff) text += " pushed";
  }
  return text;
}

// One row of a merge table. Both sides and the expected result are given as versions of the same
// base, so a case spells out only what differs from it.
struct MergeCase {
  const char* name;
  const char* base;
  Version ours;
  Version theirs;
  // The merged level, as a version of the base, and its conflicts.
  Version merged;
  const char* conflicts;
  // Being last and with a default, it can be left out of a case, which then expects that no shift
  // was followed. Negative values are shifts up.
  std::int64_t followedShift = 0;
};

// Bricks in rows 2 to 14 that no shift of the level matches but a real one: a blue (1:0), gold
// (2:6, 2:7) and lava (8:3) brick among others.
constexpr const char* Level =
    "2 0 1 0\n2 1 1 1\n2 2 1 2\n2 3 1 3\n3 0 4 7\n3 5 2 6\n3 6 2 7\n4 3 8 3\n5 10 1 3\n"
    "6 12 1 0\n6 13 1 1\n10 2 3 0\n12 7 8 0\n13 1 1 2\n14 4 1 1\n";

// Builds the three grids of each case, merges them and compares the grid, the conflicts and the
// followed shift. The checks are EXPECTs, so one failing case does not hide those after it.
void checkMerges(const MergeCase* cases, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const MergeCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const GridData base = gridOf(c.base);
    const LevelMerge merge =
        level::mergeLevels(base, versionOf(base, c.ours), versionOf(base, c.theirs));
    // Compared in saved form, which leaves out empty cells: a cell holding 0:7 in one grid and 0:0
    // in the other counts as the same.
    EXPECT_EQ(savedGridForm(merge.grid.getMatrix()),
              savedGridForm(versionOf(base, c.merged).getMatrix()));
    EXPECT_EQ(conflictsText(merge), c.conflicts);
    EXPECT_EQ(merge.followedShift, c.followedShift);
  }
}

// A cell changed by one side takes that side's value, and the same change on both sides is no
// conflict. Where the two differ, the grid keeps ours and the conflict records both: base 1:0,
// ours 1:1 and theirs 1:2 at 3 4 merge to 1:1 with "3 4 1:1 1:2". Removing a brick counts as a
// change like any other.
TEST(LevelMerge, EachCellTakesTheSideThatChangedIt) {
  const MergeCase cases[] = {
      {"neither side changes", "3 4 1 0\n", {0, ""}, {0, ""}, {0, ""}, ""},
      {"ours changes a brick", "3 4 1 0\n", {0, "3 4 1 1\n"}, {0, ""}, {0, "3 4 1 1\n"}, ""},
      {"theirs changes a brick", "3 4 1 0\n", {0, ""}, {0, "3 4 8 3\n"}, {0, "3 4 8 3\n"}, ""},
      {"both change it the same way",
       "3 4 1 0\n",
       {0, "3 4 1 1\n"},
       {0, "3 4 1 1\n"},
       {0, "3 4 1 1\n"},
       ""},
      {"both change it two ways",
       "3 4 1 0\n",
       {0, "3 4 1 1\n"},
       {0, "3 4 1 2\n"},
       {0, "3 4 1 1\n"},
       "3 4 1:1 1:2"},
      {"ours removes a brick", "3 4 1 0\n", {0, "3 4 0 0\n"}, {0, ""}, {0, "3 4 0 0\n"}, ""},
      {"both remove it", "3 4 1 0\n", {0, "3 4 0 0\n"}, {0, "3 4 0 0\n"}, {0, "3 4 0 0\n"}, ""},
      {"ours removes what theirs changes",
       "3 4 1 0\n",
       {0, "3 4 0 0\n"},
       {0, "3 4 1 2\n"},
       {0, "3 4 0 0\n"},
       "3 4 0:0 1:2"},
      {"ours changes what theirs removes",
       "3 4 1 0\n",
       {0, "3 4 1 1\n"},
       {0, "3 4 0 0\n"},
       {0, "3 4 1 1\n"},
       "3 4 1:1 0:0"},
      {"both place a brick in an empty cell, two ways",
       "",
       {0, "3 4 1 0\n"},
       {0, "3 4 4 7\n"},
       {0, "3 4 1 0\n"},
       "3 4 1:0 4:7"},
      {"neighbouring cells of one row, one each",
       "3 4 1 0\n3 5 1 0\n",
       {0, "3 4 1 1\n"},
       {0, "3 5 8 3\n"},
       {0, "3 4 1 1\n3 5 8 3\n"},
       ""},
      {"an empty cell written with a sub-category is empty",
       "3 4 0 7\n",
       {0, "3 4 0 0\n"},
       {0, "3 5 1 0\n"},
       {0, "3 5 1 0\n"},
       ""},
      {"edits all over the level, none on the same cell",
       Level,
       {0, "2 0 0 0\n7 7 1 0\n"},
       {0, "2 1 1 2\n14 4 0 0\n"},
       {0, "2 0 0 0\n7 7 1 0\n2 1 1 2\n14 4 0 0\n"},
       ""},
  };
  checkMerges(cases, std::size(cases));
}

// Cells joined by a two-cell brick are decided together, so a merge cannot cut a brick or make one
// from two sides' halves. With ours on columns 5 and 6 and theirs on 6 and 7, only column 6 is
// changed by both, yet all three columns keep ours and are listed, column 7 as "0:0 2:5". A cell
// that is the same in all three versions is not listed: in the left-half case, column 6 holds 2:5
// throughout and only column 5 conflicts.
TEST(LevelMerge, TwoCellBricksDecideWhole) {
  // Silver 2:4 2:5, gold 2:6 2:7; blue 1:0.
  const MergeCase cases[] = {
      {"ours replaces a brick, theirs changes the cell beside it",
       "0 5 2 6\n0 6 2 7\n",
       {0, "0 5 2 4\n0 6 2 5\n"},
       {0, "0 7 1 0\n"},
       {0, "0 5 2 4\n0 6 2 5\n0 7 1 0\n"},
       ""},
      {"ours places a brick over a cell theirs changes",
       "",
       {0, "0 5 2 6\n0 6 2 7\n"},
       {0, "0 6 1 0\n"},
       {0, "0 5 2 6\n0 6 2 7\n"},
       "0 5 2:6 0:0; 0 6 2:7 1:0"},
      {"a conflict on the right half only is one of the whole brick",
       "0 5 2 4\n0 6 2 5\n",
       {0, "0 5 2 6\n0 6 2 7\n"},
       {0, "0 5 2 6\n0 6 1 0\n"},
       {0, "0 5 2 6\n0 6 2 7\n"},
       "0 5 2:6 2:6; 0 6 2:7 1:0"},
      {"a conflict on the left half only",
       "0 5 2 4\n0 6 2 5\n",
       {0, "0 5 1 0\n0 6 2 5\n"},
       {0, "0 5 1 1\n0 6 2 5\n"},
       {0, "0 5 1 0\n"},
       "0 5 1:0 1:1"},
      {"each side changes another half of one brick",
       "0 5 2 6\n0 6 2 7\n",
       {0, "0 6 0 0\n"},
       {0, "0 5 1 0\n"},
       {0, "0 6 0 0\n"},
       "0 5 2:6 1:0; 0 6 0:0 2:7"},
      {"two bricks overlapping by a cell",
       "",
       {0, "0 5 2 6\n0 6 2 7\n"},
       {0, "0 6 2 4\n0 7 2 5\n"},
       {0, "0 5 2 6\n0 6 2 7\n"},
       "0 5 2:6 0:0; 0 6 2:7 2:4; 0 7 0:0 2:5"},
      {"halves of two sides never make a brick neither had",
       "0 5 1 0\n0 6 1 0\n",
       {0, "0 5 2 6\n"},
       {0, "0 6 2 7\n"},
       {0, "0 5 2 6\n"},
       "0 5 2:6 1:0; 0 6 1:0 2:7"},
      {"bricks side by side in a row stay apart",
       "0 0 2 6\n0 1 2 7\n0 2 2 6\n0 3 2 7\n",
       {0, "0 0 2 4\n0 1 2 5\n"},
       {0, "0 2 2 0\n0 3 2 1\n"},
       {0, "0 0 2 4\n0 1 2 5\n0 2 2 0\n0 3 2 1\n"},
       ""},
      {"a left half alone in the last column, the cell before it changed",
       "",
       {0, "0 19 2 6\n"},
       {0, "0 18 1 0\n"},
       {0, "0 18 1 0\n0 19 2 6\n"},
       ""},
      {"a brick at the last columns against a left half alone in the last",
       "",
       {0, "0 18 2 6\n0 19 2 7\n"},
       {0, "0 19 2 4\n"},
       {0, "0 18 2 6\n0 19 2 7\n"},
       "0 18 2:6 0:0; 0 19 2:7 2:4"},
  };
  // The last two cases sit at column 19, the last one: a left half there has no cell to its right
  // to join with, so it is decided alone unless another version's brick reaches it from column 18.
  checkMerges(cases, std::size(cases));
}

// When one side shifted the whole level, the other side's edits move by the same rows before they
// are merged: with ours down 1, theirs' edit at 4 3 lands at 5 3. followedShift has the same sign
// whichever side shifted. If both shifted alike, their edits are already in the same rows and stay
// where they are.
TEST(LevelMerge, AShiftOnOneSideCarriesTheOtherSidesEdits) {
  const MergeCase cases[] = {
      {"ours shifts down a row", Level, {1, ""}, {0, "4 3 1 0\n"}, {1, "5 3 1 0\n"}, "", 1},
      {"ours shifts down three rows and edits",
       Level,
       {3, "0 0 1 0\n7 5 1 1\n"},
       {0, "2 2 0 0\n10 2 8 0\n"},
       {3, "0 0 1 0\n7 5 1 1\n5 2 0 0\n13 2 8 0\n"},
       "",
       3},
      {"ours shifts up two rows",
       Level,
       {-2, ""},
       {0, "6 12 8 3\n6 13 8 3\n"},
       {-2, "4 12 8 3\n4 13 8 3\n"},
       "",
       -2},
      {"theirs shifts down two rows",
       Level,
       {0, "3 5 2 4\n3 6 2 5\n"},
       {2, ""},
       {2, "5 5 2 4\n5 6 2 5\n"},
       "",
       2},
      {"theirs shifts up four rows and edits",
       Level,
       {0, "12 7 0 0\n10 2 3 1\n"},
       {-4, "0 0 1 1\n"},
       {-4, "0 0 1 1\n8 7 0 0\n6 2 3 1\n"},
       "",
       -4},
      {"the carried edit meets one made after the shift",
       Level,
       {2, "6 3 1 1\n"},
       {0, "4 3 1 2\n"},
       {2, "6 3 1 1\n"},
       "6 3 1:1 1:2",
       2},
      {"both sides shift the same rows",
       Level,
       {1, "9 9 1 0\n"},
       {1, "9 10 1 1\n"},
       {1, "9 9 1 0\n9 10 1 1\n"},
       "",
       1},
  };
  checkMerges(cases, std::size(cases));
}

// A carried edit whose new row falls outside the 15 rows is reported at the row it had before the
// shift: with a shift of 2, row 14 would become 16, so the conflict stays at 14 4. Theirs' lost
// edit is only listed, while ours is put back into its old cell of the merged grid. Removing a
// brick that the shift pushes off anyway loses nothing and is no conflict.
TEST(LevelMerge, EditsPushedOffTheGridAreConflicts) {
  const MergeCase cases[] = {
      {"theirs changes a brick of a row ours pushes off",
       Level,
       {2, ""},
       {0, "14 4 8 1\n"},
       {2, ""},
       "14 4 0:0 8:1 pushed",
       2},
      {"theirs places a two-cell brick in a row pushed off",
       Level,
       {2, ""},
       {0, "13 8 2 6\n13 9 2 7\n"},
       {2, ""},
       "13 8 0:0 2:6 pushed; 13 9 0:0 2:7 pushed",
       2},
      {"theirs removes a brick the shift pushes off as well",
       Level,
       {2, ""},
       {0, "13 1 0 0\n"},
       {2, ""},
       "",
       2},
      {"an edit pushed off where a carried one lands",
       Level,
       {1, ""},
       {0, "13 4 1 0\n14 4 1 2\n"},
       {1, "14 4 1 0\n"},
       "14 4 1:0 1:2 pushed",
       1},
      {"ours edits a row theirs pushes off the top",
       Level,
       {0, "2 1 8 2\n6 13 4 7\n"},
       {-3, ""},
       {-3, "2 1 8 2\n3 13 4 7\n"},
       "2 1 8:2 0:0 pushed",
       -3},
      {"ours' carried brick and its pushed-off one in one cell",
       Level,
       {0, "1 4 1 0\n0 4 1 1\n"},
       {-1, ""},
       {-1, "0 4 1 1\n"},
       "0 4 1:0 0:0; 0 4 1:1 0:0 pushed",
       -1},
      {"ours' brick pushed off over a two-cell brick of theirs",
       Level,
       {0, "2 5 1 0\n"},
       {-3, "2 4 2 6\n2 5 2 7\n"},
       {-3, "2 4 0 0\n2 5 1 0\n"},
       "2 4 0:0 2:6 pushed; 2 5 1:0 2:7 pushed",
       -3},
  };
  // In the last case, ours' brick at 2 5 would go to row -1 and returns to 2 5, where theirs has
  // the right half of a brick. That brick is decided whole, so 2 4 is emptied too and both cells
  // are listed as pushed.
  checkMerges(cases, std::size(cases));
}

TEST(LevelMerge, ShiftsOfBothSidesByDifferentRowsConflictWhereverTheyDiffer) {
  const GridData base = gridOf(Level);
  const GridData ours = level::shiftedGrid(base, 1);
  const GridData theirs = level::shiftedGrid(base, -1);
  const LevelMerge merge = level::mergeLevels(base, ours, theirs);
  EXPECT_EQ(merge.oursShift, 1);
  EXPECT_EQ(merge.theirsShift, -1);
  EXPECT_EQ(merge.followedShift, 0);
  // Neither shift is followed and ours is kept throughout, even where theirs alone changed a cell.
  // Cell 1 0 is empty in the base and in ours but holds 1:0 in theirs, and it still has to be
  // listed as a conflict below.
  EXPECT_EQ(savedGridForm(merge.grid.getMatrix()), savedGridForm(ours.getMatrix()));
  for (std::uint64_t row = 0; row < level::GridRows; ++row) {
    for (std::uint64_t column = 0; column < level::GridColumns; ++column) {
      const BrickData& a = ours.getData(column, row);
      const BrickData& b = theirs.getData(column, row);
      // Cells alike on both sides are passed over, so the loop asks for a conflict at each
      // difference and says nothing about further ones.
      if (a.category == b.category && a.subCategory == b.subCategory) continue;
      const bool found =
          std::any_of(merge.conflicts.begin(), merge.conflicts.end(),
                      [&](const MergeConflict& c) { return c.row == row && c.column == column; });
      EXPECT_TRUE(found) << "row " << row << ", column " << column;
    }
  }
}

// A shift has to account for most of the side's bricks. Moving one of Level's 15 bricks by hand
// gives 0, while a shift of 12 is still found from the four bricks of row 2, the only ones left on
// the grid, now in row 14. In the last case 14 bricks survive the shift, but the edits change 13
// of them, so it gives 0.
TEST(LevelMerge, AShiftIsFoundOnlyWhenItExplainsTheSideClearly) {
  // Rows 3 to 5 filled with blue bricks: a shift shows only at the block's edges.
  std::string block;
  for (int row = 3; row <= 5; ++row)
    for (int column = 0; column < 20; ++column)
      block += std::to_string(row) + " " + std::to_string(column) + " 1 0\n";
  struct ShiftCase {
    const char* name;
    std::string base;
    Version side;
    std::int64_t found;
  };
  const ShiftCase cases[] = {
      {"no change", Level, {0, ""}, 0},
      {"down a row", Level, {1, ""}, 1},
      {"up four rows", Level, {-4, ""}, -4},
      {"down the whole height but a row", Level, {12, ""}, 12},
      {"down two rows, then edits", Level, {2, "0 0 1 0\n8 3 0 0\n9 9 8 3\n"}, 2},
      {"a block of equal rows down a row", block, {1, ""}, 1},
      {"one brick moved down a row by hand", Level, {0, "4 3 0 0\n5 3 8 3\n"}, 0},
      {"every brick removed",
       Level,
       {0,
        [] {
          // Static because Version keeps only a pointer: the characters must outlive the lambda
          // until the loop below reads them.
          static std::string all;
          for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 20; ++column)
              all += std::to_string(row) + " " + std::to_string(column) + " 0 0\n";
          return all.c_str();
        }()},
       0},
      {"a row of bricks added under a row of the same bricks",
       block,
       {0,
        [] {
          // Ambiguous on purpose: rows 3 to 6 are the block with row 6 added, or equally the block
          // shifted down 1 with row 3 added. Both leave 20 cells to explain, so no shift is
          // reported.
          static std::string row;
          for (int column = 0; column < 20; ++column)
            row += "6 " + std::to_string(column) + " 1 0\n";
          return row.c_str();
        }()},
       0},
      {"shifted, then most bricks replaced",
       Level,
       {1,
        "3 0 8 0\n3 1 8 0\n3 2 8 0\n3 3 8 0\n4 0 8 0\n4 5 8 0\n4 6 8 0\n5 3 8 0\n6 10 8 0\n"
        "7 12 8 0\n7 13 8 0\n11 2 8 0\n13 7 8 0\n14 1 8 0\n"},
       0},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GridData base = gridOf(c.base);
    EXPECT_EQ(level::findShift(base, versionOf(base, c.side)), c.found);
  }
}

TEST(LevelMerge, TheFileCarriesEachConflictOnItsCellsLine) {
  const GridData base = gridOf("0 0 1 0\n3 4 1 0\n3 5 1 0\n14 19 8 3\n");
  // Ours changes 3 4, drops 3 5 and changes 14 19; theirs changes 3 4 and 3 5 and drops 14 19.
  // That gives one conflict of each kind: both change, ours removes, theirs removes.
  const LevelMerge merge = level::mergeLevels(base, gridOf("0 0 1 0\n3 4 1 1\n14 19 8 2\n"),
                                              gridOf("0 0 1 0\n3 4 1 2\n3 5 8 3\n"));
  // Row-major, the empty cell of ours written "0 0"; the editor opens it showing ours.
  const std::string text = level::mergedLevelText(merge);
  // The mark follows the fourth number, so the start of the line still reads as ours' brick. Ours'
  // empty cell at 3 5 needs its "0 0" line only to carry the conflict; 0 0 has none and stays a
  // plain line.
  EXPECT_EQ(text,
            "0 0 1 0\n"
            "3 4 1 1 <<< conflict: theirs 1 2\n"
            "3 5 0 0 <<< conflict: theirs 8 3\n"
            "14 19 8 2 <<< conflict: theirs 0 0\n");
  const level::Level read = level::readLevelBytes("merged.grid", text);
  EXPECT_TRUE(read.editorOpensIt());
  // Read back, the "3 5 0 0" line is an empty cell and drops out of the saved form, leaving the
  // same level as the merged grid.
  EXPECT_EQ(savedGridForm(read.grid.getMatrix()), "0 0 1 0\n3 4 1 1\n14 19 8 2\n");
  EXPECT_EQ(savedGridForm(merge.grid.getMatrix()), savedGridForm(read.grid.getMatrix()));
}

// Theirs' shift of -1 carries ours' 1:0 from row 1 to 0 4, while ours' 1:1 already at 0 4 is
// pushed off and put back there, so one cell has two conflicts.
TEST(LevelMerge, TwoConflictsOfOneCellAreTwoLinesTheLastOneShown) {
  const GridData base = gridOf(Level);
  const LevelMerge merge = level::mergeLevels(
      base, gridOf(std::string(Level) + "1 4 1 0\n0 4 1 1\n"), level::shiftedGrid(base, -1));
  const std::string text = level::mergedLevelText(merge);
  // The inner find stops at the first newline and the outer one at the second, so this takes the
  // first two lines with their newlines. The other bricks are in row 1 or below and come later.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "0 4 1 0 <<< conflict: theirs 0 0\n0 4 1 1 <<< conflict: theirs 0 0\n");
  // The later line wins on reading, so the order of the two lines matters: reversed, the cell
  // would show 1:0 instead of the merged grid's 1:1.
  EXPECT_EQ(level::readLevelBytes("merged.grid", text).grid.getData(4, 0).subCategory, 1u);
}

TEST(LevelMerge, VersionsOfAnotherSizeAreRefused) {
  // The variable has the namespace's name, but lookup before :: ignores variables, so
  // level::mergeLevels still finds the function.
  const GridData level(20, 15);
  // Ours is a row short here and theirs a column short below, so both sides and both dimensions
  // are checked against the base.
  EXPECT_THROW(level::mergeLevels(level, GridData(20, 14), level), std::runtime_error);
  EXPECT_THROW(level::mergeLevels(level, level, GridData(19, 15)), std::runtime_error);
}

}  // namespace
