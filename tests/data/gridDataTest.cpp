// Brick identity, the grid matrix and its shifts, the position types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "data/positionTypes.h"
#include "dataTestSupport.h"

namespace {

using datatest::Cell;
using datatest::Pairs;
using datatest::pairsOf;

// Every cell (0, 0) but the listed ones.
Pairs expectedPairs(std::uint64_t width, std::uint64_t height, const std::vector<Cell>& cells) {
  // Starts with width x height pairs of zeros, so a cell missing from the list is expected to be
  // empty. A width or height of 0 gives an empty result.
  Pairs pairs(width * height, {0, 0});
  // Positions are not checked: a listed column 20 in a 20-wide grid would land in column 0 of the
  // next row. Cell {3, 2, 5, 1} goes to index 3 + 2 x 20 = 43.
  for (const Cell& c : cells) pairs[c.column + c.row * width] = {c.category, c.subCategory};
  return pairs;
}

TEST(BrickData, ConstructorsAndSet) {
  const BrickData empty;
  EXPECT_EQ(empty.category, 0u);
  EXPECT_EQ(empty.subCategory, 0u);
  BrickData brick(2, 6);
  EXPECT_EQ(brick.category, 2u);
  EXPECT_EQ(brick.subCategory, 6u);
  brick.set(8, 3);
  EXPECT_EQ(brick.category, 8u);
  EXPECT_EQ(brick.subCategory, 3u);
}

TEST(GridData, NewGridIsEmptyAndRowMajor) {
  GridData grid(20, 15);
  EXPECT_EQ(grid.width(), 20u);
  EXPECT_EQ(grid.height(), 15u);
  ASSERT_EQ(grid.getMatrix().data.size(), 300u);
  EXPECT_EQ(pairsOf(grid.getMatrix()), expectedPairs(20, 15, {}));
  // Comparing addresses requires getData to refer to the stored cell rather than a copy, and it
  // pins the order: column 19, row 14 is 19 + 14 x 20 = 299, the last of 300 cells.
  EXPECT_EQ(&grid.getData(19, 14), &grid.getMatrix().data[299]);

  grid.changeSquare(3, 2, BrickData(5, 1));
  EXPECT_EQ(grid.getData(3, 2).category, 5u);
  EXPECT_EQ(grid.getData(3, 2).subCategory, 1u);
  EXPECT_EQ(pairsOf(grid.getMatrix()), expectedPairs(20, 15, {{3, 2, 5, 1}}));
  EXPECT_EQ(grid.getMatrix().data[43].category, 5u);
}

TEST(GridData, ResetAndClearLineWriteZeroZero) {
  GridData grid(4, 3);
  for (std::uint64_t r = 0; r < 3; ++r) {
    // With category 0 and subcategory 7 a cell is not quite 0, 0: a clear that looked at or reset
    // just the category would leave the 7 behind and fail the comparison.
    for (std::uint64_t c = 0; c < 4; ++c) grid.changeSquare(c, r, BrickData(0, 7));
  }
  grid.changeSquare(1, 0, BrickData(2, 2));
  grid.clearLine(1);
  Pairs expected(12, {0, 7});
  expected[1] = {2, 2};
  // Row 1 of a 4-wide grid is indices 4 to 7. The brick at index 1 and the 7s in rows 0 and 2 must
  // survive clearLine.
  for (int c = 0; c < 4; ++c) expected[4 + c] = {0, 0};
  EXPECT_EQ(pairsOf(grid.getMatrix()), expected);
  grid.resetMatrix();
  EXPECT_EQ(pairsOf(grid.getMatrix()), expectedPairs(4, 3, {}));
}

TEST(GridData, OutOfRangeIndicesTouchNothing) {
  GridData grid(20, 15);
  // This brick sits at index 20, which is also what an unchecked (20, 0) would compute. Such an
  // access would overwrite the brick or read its 1, 1 instead of zeros.
  grid.changeSquare(0, 1, BrickData(1, 1));
  const Pairs before = pairsOf(grid.getMatrix());
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  // (huge, huge) would wrap around to a cell inside the matrix if the index were not checked.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> outside = {
      {20, 0}, {0, 15}, {20, 15}, {huge, 0}, {0, huge}, {huge, huge}, {huge - 19, 1}};
  // In 64-bit arithmetic (huge - 19) + 1 x 20 wraps to exactly 0, so the last pair would hit the
  // first cell if the computed index alone were compared with the size. (0, 15) gives 300, one
  // past the end.
  for (const auto& [column, row] : outside) {
    SCOPED_TRACE(std::to_string(column) + ", " + std::to_string(row));
    grid.changeSquare(column, row, BrickData(9, 9));
    // A read outside the grid still yields a brick, and it must be 0, 0 even straight after the
    // attempt to write 9, 9 at the same position.
    const BrickData& outsideBrick = grid.getData(column, row);
    EXPECT_EQ(outsideBrick.category, 0u);
    EXPECT_EQ(outsideBrick.subCategory, 0u);
    EXPECT_EQ(pairsOf(grid.getMatrix()), before);
  }
  // Row 15 is the first row past the end. Both calls must return quietly as well as leave the
  // cells alone.
  grid.clearLine(15);
  grid.clearLine(huge);
  EXPECT_EQ(pairsOf(grid.getMatrix()), before);
}

TEST(GridData, SizeThatCannotBeStoredThrowsBadAlloc) {
  EXPECT_THROW(GridData(std::numeric_limits<std::uint64_t>::max(), 2), std::bad_alloc);
  // 2^32 x 2^32 is 2^64, which wraps to 0 in 64 bits. Without a check of the product, the grid
  // would get no cells at all while claiming a huge size.
  EXPECT_THROW(GridData(std::uint64_t{1} << 32, std::uint64_t{1} << 32), std::bad_alloc);
  GridData none(0, 0);
  EXPECT_TRUE(none.getMatrix().data.empty());
}

// Cells left out of before and after count as 0, 0, so after has to list each cell that should
// still hold something. The name becomes part of the test's name, so it must be unique and use
// just letters, digits or underscores.
struct ShiftCase {
  std::string name;
  std::uint64_t width;
  std::uint64_t height;
  std::vector<Cell> before;
  std::string shifts;  // 'D' for shiftDownData, 'U' for shiftUpData, in order
  std::vector<Cell> after;
};

class Shifts : public testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, MoveWholeRows) {
  const ShiftCase& c = GetParam();
  GridData grid(c.width, c.height);
  for (const Cell& cell : c.before) {
    grid.changeSquare(cell.column, cell.row, BrickData(cell.category, cell.subCategory));
  }
  // The shifts run left to right on the same grid. A letter other than D or U is skipped without a
  // failure, so a mistyped one would go unnoticed here.
  for (char shift : c.shifts) {
    if (shift == 'D') grid.shiftDownData();
    if (shift == 'U') grid.shiftUpData();
  }
  EXPECT_EQ(grid.width(), c.width);
  EXPECT_EQ(grid.height(), c.height);
  EXPECT_EQ(pairsOf(grid.getMatrix()), expectedPairs(c.width, c.height, c.after));
}

// "DDU" takes row 5 to 6, then 7, then back to 6. "DU" brings rows 0 to 13 back, but row 14 leaves
// the grid at the first step, so its brick is gone. Cells with category 0 and a nonzero
// subcategory check that a shift moves or empties the whole cell, not just visible bricks.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Shifts,
    testing::Values(ShiftCase{"DownLosesBottomRowAndEmptiesTop",
                              20,
                              15,
                              {{3, 0, 1, 0}, {3, 13, 2, 1}, {3, 14, 3, 2}},
                              "D",
                              {{3, 1, 1, 0}, {3, 14, 2, 1}}},
                    ShiftCase{
                        "DownThenUpRestoresRows0To13Only",
                        20,
                        15,
                        {{3, 0, 1, 0}, {3, 13, 2, 1}, {3, 14, 3, 2}, {5, 7, 2, 4}, {6, 7, 2, 5}},
                        "DU",
                        {{3, 0, 1, 0}, {3, 13, 2, 1}, {5, 7, 2, 4}, {6, 7, 2, 5}}},
                    ShiftCase{"UpWithOnlyTopRowBrickEmptiesGrid", 20, 15, {{4, 0, 1, 1}}, "U", {}},
                    ShiftCase{"UpLosesTopRowAndEmptiesBottom",
                              20,
                              15,
                              {{4, 0, 6, 6}, {4, 1, 1, 1}, {19, 14, 5, 5}},
                              "U",
                              {{4, 0, 1, 1}, {19, 13, 5, 5}}},
                    ShiftCase{"TwoCellBrickStaysTogether",
                              20,
                              15,
                              {{18, 5, 2, 6}, {19, 5, 2, 7}},
                              "DDU",
                              {{18, 6, 2, 6}, {19, 6, 2, 7}}},
                    ShiftCase{"WholeCellsMoveAndEmptiedRowIsZeroZero",
                              3,
                              2,
                              {{1, 0, 0, 7}, {2, 1, 0, 9}},
                              "D",
                              {{1, 1, 0, 7}}},
                    ShiftCase{"HeightOneDownEmpties", 3, 1, {{0, 0, 1, 0}, {2, 0, 0, 4}}, "D", {}},
                    ShiftCase{"HeightOneUpEmpties", 3, 1, {{0, 0, 1, 0}, {2, 0, 0, 4}}, "U", {}},
                    ShiftCase{"NoColumnsDoesNothing", 0, 15, {}, "DU", {}},
                    ShiftCase{"NoRowsDoesNothing", 20, 0, {}, "DU", {}}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------

constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

struct MultiplyCase {
  std::string name;
  Offset start;
  double factor;
  Offset expected;
};

class OffsetMultiply : public testing::TestWithParam<MultiplyCase> {};

TEST_P(OffsetMultiply, ChangesTheOffsetItselfTruncatingTowardZero) {
  const MultiplyCase& c = GetParam();
  Offset offset = c.start;
  // The product is stored in the left operand and that same object is returned, hence the address
  // check. The test works on a copy because the parameter is const.
  Offset& result = offset * c.factor;
  EXPECT_EQ(&result, &offset);
  EXPECT_EQ(offset.x, c.expected.x);
  EXPECT_EQ(offset.y, c.expected.y);
}

// 7 x 0.5 = 3.5 becomes 3 and -3 x 0.5 = -1.5 becomes -1, where rounding down would give -2. 1e10
// does not fit in 32 bits and NaN has no integer value; a plain cast of either is undefined
// behaviour in C++, so the operator must handle both before converting.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, OffsetMultiply,
    testing::Values(MultiplyCase{"HalfTruncates", {7, -3}, 0.5, {3, -1}},
                    MultiplyCase{"NegativeHalfTowardZero", {-3, 3}, 0.5, {-1, 1}},
                    MultiplyCase{"NegativeFactor", {2, -2}, -1.5, {-3, 3}},
                    MultiplyCase{"JustBelowOne", {1, -1}, 0.999, {0, 0}},
                    MultiplyCase{"Identity", {Max32, Min32}, 1.0, {Max32, Min32}},
                    MultiplyCase{"Zero", {5, -5}, 0.0, {0, 0}},
                    MultiplyCase{"ScaleTo48Pixels", {19, 14}, 48.0, {912, 672}},
                    MultiplyCase{"OverflowSaturates", {1, -1}, 1e10, {Max32, Min32}},
                    MultiplyCase{"NaNGivesZero", {4, 4}, std::nan(""), {0, 0}}),
    [](const testing::TestParamInfo<MultiplyCase>& info) { return info.param.name; });

struct PairCase {
  std::string name;
  Offset a;
  Offset b;
  Offset combined;  // a + b
  Offset diff;      // b - a
  bool same;
};

class OffsetPairs : public testing::TestWithParam<PairCase> {};

TEST_P(OffsetPairs, CombineDiffCompare) {
  const PairCase& c = GetParam();
  const Offset combined = combineOffset(c.a, c.b);
  const Offset diff = computeDiff(c.a, c.b);
  EXPECT_EQ(combined.x, c.combined.x);
  EXPECT_EQ(combined.y, c.combined.y);
  EXPECT_EQ(diff.x, c.diff.x);
  EXPECT_EQ(diff.y, c.diff.y);
  EXPECT_EQ(areOffsetCoordinatesTheSame(c.a, c.b), c.same);
}

// Overflow wraps modulo 2^32: Max32 + 1 gives Min32, and Max32 - Min32 = 4294967295 gives -1. The
// x difference, 1 - Max32 = -2147483646, fits and equals Min32 + 2. OnlyXSame catches a comparison
// that looks at x alone.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, OffsetPairs,
    testing::Values(
        PairCase{"DiffIsSecondMinusFirst", {2, 5}, {10, 1}, {12, 6}, {8, -4}, false},
        PairCase{"Same", {-4, 9}, {-4, 9}, {-8, 18}, {0, 0}, true},
        PairCase{"OnlyXSame", {1, 2}, {1, 3}, {2, 5}, {0, 1}, false},
        PairCase{
            "WrapsOnOverflow", {Max32, Min32}, {1, Max32}, {Min32, -1}, {Min32 + 2, -1}, false}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST(Offset, DefaultIsZero) {
  const Offset offset;
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
}

TEST(AccurCoords, ConstructAndAssignFromOffset) {
  const AccurCoords zero;
  EXPECT_EQ(zero.x, 0.0);
  EXPECT_EQ(zero.y, 0.0);
  const AccurCoords precise(1.25, -2.5);
  EXPECT_EQ(precise.x, 1.25);
  EXPECT_EQ(precise.y, -2.5);
  // A double holds each 32-bit integer exactly, so comparing without a tolerance is right. A float
  // would turn 2147483647 into 2147483648.
  const AccurCoords fromOffset(Offset(Max32, Min32));
  EXPECT_EQ(fromOffset.x, 2147483647.0);
  EXPECT_EQ(fromOffset.y, -2147483648.0);
  AccurCoords assigned(9.5, 9.5);
  // Both coordinates start at 9.5, so one that the assignment missed would show.
  AccurCoords& result = (assigned = Offset(-7, 3));
  EXPECT_EQ(&result, &assigned);
  EXPECT_EQ(assigned.x, -7.0);
  EXPECT_EQ(assigned.y, 3.0);
}

}  // namespace
