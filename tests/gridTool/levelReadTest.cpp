// A level read on the common line's short path and on the general one, whole or in the pieces a
// file is read in, and the bricks' problems placed on the lines that set their cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "level/brickPacks.h"
#include "level/levelCheck.h"
#include "level/levelRead.h"
#include "testFiles.h"

namespace {

using level::Level;
using level::Problem;

// Every problem of the level and its bricks against packs that hold no brick, so that every
// cell with a brick has one placed on the line that set it.
Level checked(Level level) {
  level::checkBricks(level, level::BrickPacks());
  return level;
}

level::ReadOptions everyProblem() {
  level::ReadOptions options;
  options.problemLimit = 0;
  return options;
}

// `read` holds the problems of `expected`, each line's excerpt as `excerptOf` makes it of the
// expected one.
template <typename ExcerptOf>
void expectSameLevels(const Level& read, const Level& expected, ExcerptOf excerptOf) {
  ASSERT_EQ(read.problems().size(), expected.problems().size());
  EXPECT_EQ(read.errors(), expected.errors());
  EXPECT_EQ(read.warnings(), expected.warnings());
  EXPECT_EQ(read.cellLines, expected.cellLines);
  const std::vector<BrickData>& cells = read.grid.getMatrix().data;
  const std::vector<BrickData>& expectedCells = expected.grid.getMatrix().data;
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    EXPECT_EQ(cells[cell].category, expectedCells[cell].category) << cell;
    EXPECT_EQ(cells[cell].subCategory, expectedCells[cell].subCategory) << cell;
  }
  for (std::size_t at = 0; at < read.problems().size(); ++at) {
    const Problem& problem = read.problems()[at];
    const Problem& wanted = expected.problems()[at];
    SCOPED_TRACE("problem " + std::to_string(at) + " on line " + std::to_string(wanted.line) +
                 ": " + wanted.message);
    EXPECT_EQ(problem.line, wanted.line);
    EXPECT_EQ(problem.code, wanted.code);
    EXPECT_EQ(problem.severity, wanted.severity);
    EXPECT_EQ(problem.message, wanted.message);
    EXPECT_EQ(problem.column, wanted.column);
    EXPECT_EQ(problem.width, wanted.width);
    EXPECT_EQ(problem.excerptCut, wanted.excerptCut);
    EXPECT_EQ(problem.excerpt, excerptOf(wanted.excerpt));
    if (testing::Test::HasFailure()) return;
  }
}

// A level of some 20,000 lines, 4 pieces of a file read: plain lines inside the grid and outside
// it, with empty cells, unknown bricks, halves of two-cell bricks and longer numbers, every cell
// set many times, and a few lines only the general path reads. The same level with a tab after
// every line's fourth number, which takes each line off the short path but changes none of its
// problems or places, is read on the general path alone.
TEST(LevelRead, PlainLinesReadAsTheGeneralPathReadsThem) {
  std::mt19937 random(7);
  const auto below = [&random](unsigned bound) {
    return std::uniform_int_distribution<unsigned>(0, bound - 1)(random);
  };
  std::string plain, general;
  while (plain.size() < 4 * 65536) {
    const unsigned kind = below(40);
    const std::string row = std::to_string(kind == 0 ? 15 + below(100000) : below(15));
    const std::string column = std::to_string(kind == 1 ? 20 + below(1000) : below(20));
    const std::string category = std::to_string(kind == 2 ? 0 : kind == 3 ? 9 : 1 + below(8));
    const std::string subCategory = std::to_string(kind == 4 ? 123456789 : below(10));
    const std::string numbers =
        (kind == 5 ? "+" : "") + row + " " + column + " " + category + " " + subCategory;
    plain += numbers + (kind == 6 ? " text\n" : "\n");
    general += numbers + (kind == 6 ? " text\n" : "\t\n");
  }
  testfiles::TempDir dir;
  testfiles::writeBytes(dir / "plain.grid", plain);
  testfiles::writeBytes(dir / "general.grid", general);
  const Level fromFile = checked(level::readLevel((dir / "plain.grid").string(), everyProblem()));
  ASSERT_GT(fromFile.problems().size(), 10000u);
  {
    SCOPED_TRACE("the plain level read whole");
    expectSameLevels(fromFile, checked(level::readLevelBytes("plain", plain, everyProblem())),
                     [](const std::string& excerpt) { return excerpt; });
  }
  {
    SCOPED_TRACE("the plain level against its general form");
    const Level generalFile =
        checked(level::readLevel((dir / "general.grid").string(), everyProblem()));
    // Without the tab, but for the lines with text after the fourth number, alike in both.
    expectSameLevels(fromFile, generalFile, [](const std::string& excerpt) {
      return !excerpt.empty() && excerpt.back() == '\t' ? excerpt.substr(0, excerpt.size() - 1)
                                                        : excerpt;
    });
  }
}

}  // namespace
