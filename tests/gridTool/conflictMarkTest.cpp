// The mark a merge leaves on a cell's line when the two sides set it to different bricks: written
// and read back, reported by check as merge-conflict (a mark of any other form is text the
// editor ignores), opened by the editor's reader with this side's brick, and refused by fmt.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "gridToolProcess.h"
#include "level/conflictMark.h"

namespace {

using gridtooltest::GridTool;
using gridtooltest::Outcome;

// Three checks build on one another: numbers survive a round trip, the written text has one fixed
// form, and a table separates the forms the reader takes from near misses.
TEST(ConflictMark, ReadsBackWhatItWritesAndNothingElse) {
  // The pairs run from 0 0, which stands for no brick, to 4294967295, the largest 32-bit unsigned
  // value, so neither end of the range may be lost in writing or reading.
  for (const BrickData& brick :
       {BrickData(0, 0), BrickData(1, 2), BrickData(2, 7), BrickData(4294967295u, 4294967295u)}) {
    SCOPED_TRACE(std::to_string(brick.category) + ":" + std::to_string(brick.subCategory));
    const std::string mark = level::conflictMark(brick);
    // The blank belongs to the mark itself, so the mark can be put straight after a line's fourth
    // number without running into it.
    EXPECT_EQ(mark.front(), ' ');
    const std::optional<BrickData> read = level::readConflictMark(mark);
    // This has to be an ASSERT: the lines below dereference the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->category, brick.category);
    EXPECT_EQ(read->subCategory, brick.subCategory);
  }
  // The round trip alone would still pass if writer and reader changed together; the literal text
  // pins the form found in level files.
  EXPECT_EQ(level::conflictMark(BrickData(2, 4)), " <<< conflict: theirs 2 4");

  struct Case {
    const char* text;
    bool isMark;
  };
  // Blanks and tabs, single or repeated, may separate the words, and trailing blanks or a CR are
  // accepted, but a line feed is not. The numbers take no sign and must fit 32 bits: 4294967296 is
  // one too many.
  const Case cases[] = {
      {" <<< conflict: theirs 2 4", true},
      {"\t<<<\tconflict:\ttheirs\t2\t4", true},
      {" <<<  conflict:  theirs  2  4 \t\r", true},
      {"", false},
      {" ", false},
      {"<<< conflict: theirs 2 4", false},
      {" <<<conflict: theirs 2 4", false},
      {" <<<< conflict: theirs 2 4", false},
      {" << conflict: theirs 2 4", false},
      {" <<< conflict: ours 2 4", false},
      {" <<< conflict: theirs 2", false},
      {" <<< conflict: theirs 2 4 5", false},
      {" <<< conflict: theirs 2 4x", false},
      {" <<< conflict: theirs +2 4", false},
      {" <<< conflict: theirs -2 4", false},
      {" <<< conflict: theirs 4294967296 0", false},
      {" <<< conflict: theirs 2 4\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(level::readConflictMark(c.text).has_value(), c.isMark);
  }
}

// The text starts at the severity and ends with a line feed; callers put the position before it,
// such as "1:9: ". The bricks are passed as the tool words them, "no brick" for an empty cell.
std::string conflictMessage(const std::string& place, const std::string& ours,
                            const std::string& theirs) {
  return "error: a merge left a conflict at " + place + ": this side has " + ours +
         ", the other side has " + theirs +
         "; keep one and remove the text after the fourth number (saving in the editor keeps "
         "this side's) [merge-conflict]\n";
}

// A warning, so a file with nothing worse still gets exit status 0.
const std::string Ignored =
    "warning: the editor ignores the text after the fourth number "
    "[ignored-text]\n";

struct LineCase {
  const char* name;
  std::string bytes;
  // check's concise lines, each after "l.grid:".
  std::vector<std::string> problems;
};

// A long line whose first LineExcerptBytes bytes end inside its mark, zeros padding its fourth
// number: the whole mark reads "theirs 1 23".
const std::string LongLine = "3 4 1 " + std::string(49, '0') + " <<< conflict: theirs 1 23\n";

// Columns count from 1. In "3 4 1 0 <<<" the four numbers fill columns 1 to 7 and the blank is
// column 8, so the report points at 9; without the blank it points at 8. In LongLine, 6
// characters, 49 zeros and a blank put the arrows at 57. Problems are listed in output order,
// which is not column order: a mark at 2:9 comes before the duplicate cell at 2:1.
const LineCase lineCases[] = {
    {"the mark as a merge writes it",
     "3 4 1 0 <<< conflict: theirs 1 2\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "Red brick (1:2)")}},
    {"no brick on this side, and no empty-cell-line for it",
     "0 0 1 1\n3 4 0 0 <<< conflict: theirs 1 2\n",
     {"2:9: " + conflictMessage("row 3, column 4", "no brick", "Red brick (1:2)")}},
    {"no brick on the other side",
     "3 4 1 0 <<< conflict: theirs 0 0\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "no brick")}},
    {"a brick the catalogue does not list",
     "3 4 1 0 <<< conflict: theirs 9 0\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "unlisted brick 9:0")}},
    {"both halves of a two-cell brick",
     "3 4 2 6 <<< conflict: theirs 2 4\n3 5 2 7 <<< conflict: theirs 2 5\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Gold brick (2:6)", "Silver brick (2:4)"),
      "2:9: " + conflictMessage("row 3, column 5", "Gold brick (2:7)", "Silver brick (2:5)")}},
    {"this side's half alone is a broken brick all the same",
     "3 4 2 6 <<< conflict: theirs 1 0\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Gold brick (2:6)", "Blue brick (1:0)"),
      "1:5: error: left half of Gold brick (2:6) at row 3, column 4 without its right half "
      "(2:7) in column 5 [broken-two-cell-brick]\n"}},
    {"tabs, doubled blanks and a CRLF line end",
     "3 4 1 0\t<<<\tconflict:  theirs\t1 2 \r\n",
     {"1:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "Red brick (1:2)")}},
    {"a cell set again by a line with a mark",
     "3 4 1 1\n3 4 1 0 <<< conflict: theirs 1 2\n",
     {"2:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "Red brick (1:2)"),
      "2:1: warning: row 3, column 4 is also set on line 1; this later line wins "
      "[duplicate-cell]\n"}},
    {"no sub-category", "3 4 1 0 <<< conflict: theirs 1\n", {"1:9: " + Ignored}},
    {"text after the mark", "3 4 1 0 <<< conflict: theirs 1 2 and 3\n", {"1:9: " + Ignored}},
    {"ours for theirs", "3 4 1 0 <<< conflict: ours 1 2\n", {"1:9: " + Ignored}},
    {"no blank after the arrows", "3 4 1 0 <<<conflict: theirs 1 2\n", {"1:9: " + Ignored}},
    {"no blank before the arrows", "3 4 1 0<<< conflict: theirs 1 2\n", {"1:8: " + Ignored}},
    {"a signed number", "3 4 1 0 <<< conflict: theirs +1 2\n", {"1:9: " + Ignored}},
    {"a category too large", "3 4 1 0 <<< conflict: theirs 4294967296 0\n", {"1:9: " + Ignored}},
    {"an empty cell's line with a malformed mark",
     "0 0 1 1\n3 4 0 0 <<< conflict theirs 1 2\n",
     {"2:9: " + Ignored,
      "2:5: warning: category 0 empties row 3, column 4; the editor writes no line for an empty "
      "cell [empty-cell-line]\n"}},
    // Past the bytes the tool keeps of a line the mark cannot be told whole: ignored text.
    {"a mark past the bytes kept of a long line", LongLine, {"1:57: " + Ignored}},
};

// Adds nothing to GridTool; it gives these tests a suite name of their own while keeping the file
// and run helpers.
class ConflictLines : public GridTool {};

TEST_F(ConflictLines, CheckReportsMarksAsMergeConflictsAndOtherTextAsIgnored) {
  for (const LineCase& c : lineCases) {
    SCOPED_TRACE(c.name);
    file("l.grid", c.bytes);
    const Outcome result = run({"check", "--quiet", "--format", "concise", "l.grid"});
    std::string expected;
    bool errors = false;
    for (const std::string& problem : c.problems) {
      expected += "l.grid:" + problem;
      // The position before the severity supplies the leading colon, as in "1:9: error: ". One
      // such problem is enough to expect status 1, whatever warnings stand beside it.
      errors = errors || problem.find(": error: ") != std::string::npos;
    }
    // The whole output is compared, so an extra line, such as an empty-cell-line warning beside a
    // valid mark, fails the case as surely as a missing one.
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, errors ? 1 : 0);
  }
}

// The editor opens a level carrying marks, its cells holding this side's bricks.
TEST_F(ConflictLines, TheEditorsReaderOpensTheLevelWithThisSidesBricks) {
  // The last two lines cover a cell empty on one side only: 5 5 has no brick here but one on the
  // other side, and 6 6 the reverse.
  const std::string bytes =
      "3 4 2 6 <<< conflict: theirs 2 4\n3 5 2 7 <<< conflict: theirs 2 5\n"
      "5 5 0 0 <<< conflict: theirs 1 2\n6 6 1 3 <<< conflict: theirs 0 0\n";
  const auto path = file("l.grid", bytes);
  GridData grid(20, 15);
  // The cell starts filled so that its absence below shows that reading emptied it; in a fresh
  // grid it would prove nothing.
  grid.changeSquare(5, 5, BrickData(1, 1));
  ASSERT_NO_THROW(grid.readFile(path));
  // The marks are gone from the saved form, and 5 5 has no line because its cell is empty.
  EXPECT_EQ(savedGridForm(grid.getMatrix()), "3 4 2 6\n3 5 2 7\n6 6 1 3\n");
}

// A level with a conflict has an error: fmt leaves it as it is.
TEST_F(ConflictLines, FmtRefusesToRewriteALevelWithAConflict) {
  const std::string bytes = "6 6 1 3\n3 4 1 0 <<< conflict: theirs 1 2\n";
  const auto path = file("l.grid", bytes);
  const Outcome result = run({"fmt", "l.grid"});
  EXPECT_EQ(result.status, 1);
  // The excerpt's caret stands under column 9, where the mark starts, and the underline runs to
  // the mark's end. The closing line comes from fmt itself and has no line or column.
  EXPECT_EQ(
      result.err,
      "l.grid:2:9: " + conflictMessage("row 3, column 4", "Blue brick (1:0)", "Red brick (1:2)") +
          "    2 | 3 4 1 0 <<< conflict: theirs 1 2\n"
          "      |         ^~~~~~~~~~~~~~~~~~~~~~~~\n"
          "l.grid: error: has errors: not rewritten; run quellon-grid check l.grid and fix "
          "them first\n");
  // Comparing bytes shows that the mark is still in the file, so the other side's brick can still
  // be chosen.
  EXPECT_EQ(testfiles::readBytes(path), bytes);
}

}  // namespace
