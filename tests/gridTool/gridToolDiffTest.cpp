// quellon-grid diff and show, run as processes: the entries they list, the picture of the
// changes, and git showing a level's change in brick names through show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/levelDiff.h"
#include "level/levelRender.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;

// What a run prints and how it ends.
struct Expected {
  // Compared whole, so a missing final newline or an extra entry fails the case.
  std::string out;
  int status;
  std::string err;
};

// Checks all three parts with EXPECT, not ASSERT, so one run reports a wrong text and a wrong
// status together.
void expectOutcome(const Outcome& result, const Expected& expected) {
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
}

// Standard error holds the pieces in this order, and nothing at all without them: a level's
// problems are matched by where they are and their code, whatever their wording.
void expectErrors(const std::string& err, const std::vector<std::string>& pieces) {
  if (pieces.empty()) {
    EXPECT_EQ(err, "");
  }
  // The search position is the end of the last match, so the same piece listed twice needs two
  // separate occurrences, as with the two [unknown-brick] pieces of the label cases.
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    const std::size_t found = err.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "no " << piece << " (in order) in: " << err;
    // A missing piece leaves the position alone. The pieces after it are still searched from the
    // last match, so one absence is reported once and does not fail the rest.
    if (found != std::string::npos) at = found + piece.size();
  }
}

// One pair of levels and what diff must say about them. Level lines read row, column, category,
// subcategory. In category 2 an even subcategory is a left half and the next odd one its right
// half, so 2 6 and 2 7 side by side make one Gold brick.
struct DiffCase {
  const char* name;
  std::string before;
  std::string after;
  // The entries alone, without the two header lines; the loop adds those when this is not empty.
  std::string out;
  // 0 when the levels are equal, 1 when they differ, 2 when either cannot be used.
  int status;
  // Pieces for expectErrors. Left out, the list is empty and standard error must be empty too.
  std::vector<std::string> errors = {};
};

TEST_F(GridTool, DiffListsEachEntryThatDiffers) {
  const DiffCase cases[] = {
      {"the same level written otherwise", "0 0 1 0\n2 3 2 6\n2 4 2 7\n",
       "2 4 2 7\r\n  2 3 2 6 word\n0 0 1 0", "", 0},
      {"two empty levels", "", "", "", 0},
      {"a brick added", "0 0 1 0\n", "0 0 1 0\n3 5 8 1\n",
       "row 3, column 5: added Lava stone brick 1\n", 1},
      {"a two-cell brick removed", "3 5 2 0\n3 6 2 1\n", "",
       "row 3, column 5: removed Steel brick\n", 1},
      {"a brick changed", "14 19 1 0\n", "14 19 1 3\n",
       "row 14, column 19: changed Blue brick -> Gray brick\n", 1},
      {"a two-cell brick changed is one entry", "0 2 2 6\n0 3 2 7\n", "0 2 2 4\n0 3 2 5\n",
       "row 0, column 2: changed Gold brick -> Silver brick\n", 1},
      {"a two-cell brick replaced by a one-cell brick, its right cell emptied",
       "0 2 2 6\n0 3 2 7\n", "0 2 7 1\n", "row 0, column 2: changed Gold brick -> Pinguin brick\n",
       1},
      {"a one-cell brick replaced by a two-cell brick over an empty cell", "0 2 7 1\n",
       "0 2 2 2\n0 3 2 3\n", "row 0, column 2: changed Pinguin brick -> Bronze brick\n", 1},
      {"a two-cell brick replaced by two one-cell bricks", "0 2 2 6\n0 3 2 7\n",
       "0 2 1 1\n0 3 1 1\n",
       "row 0, column 2: changed Gold brick -> Green brick\n"
       "row 0, column 3: added Green brick\n",
       1},
      {"a two-cell brick moved one cell right", "0 2 2 6\n0 3 2 7\n", "0 3 2 6\n0 4 2 7\n",
       "row 0, column 2: removed Gold brick\nrow 0, column 3: added Gold brick\n", 1},
      {"a lone left half in the last column, a warning only", "4 19 1 0\n", "4 19 2 4\n",
       "row 4, column 19: changed Blue brick -> Silver brick (left half)\n", 1},
      {"a cell emptied by a later line of category 0", "1 1 5 2\n", "1 1 5 2\n1 1 0 0\n",
       "row 1, column 1: removed Twice hit brick\n", 1},
      {"changes listed row by row whatever the lines' order", "9 0 1 0\n0 9 1 0\n5 5 3 0\n",
       "5 5 4 7\n0 1 6 2\n9 0 1 0\n",
       "row 0, column 1: added Hard brick 3\n"
       "row 0, column 9: removed Blue brick\n"
       "row 5, column 5: changed Bonus coin brick -> One up\n",
       1},
      {"the new level with errors",
       "0 0 1 0\n",
       "0 0 1 0\n0 1 2 7\n0 2 9 0\n",
       "",
       2,
       {"new.grid:2:", "[broken-two-cell-brick]", "new.grid:3:", "[unknown-brick]"}},
      {"the old level unreadable, the new one outside the grid",
       "0 0 1\n",
       "15 0 1 0\n",
       "",
       2,
       {"old.grid:1:", "[unreadable-line]", "new.grid:1:", "[outside-grid]"}},
  };
  // Both files are written again under the same names for each case, so the expected header and
  // messages can name old.grid and new.grid.
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    file("old.grid", c.before);
    file("new.grid", c.after);
    // The list of levels that differ opens with their names, as diff -u names them.
    const Outcome result = run({"diff", "old.grid", "new.grid"});
    // No entries means no header either. That holds both for equal levels (status 0) and for
    // levels with errors (status 2), where standard output stays empty although the two may
    // differ.
    EXPECT_EQ(result.out, c.out.empty() ? "" : "--- old.grid\n+++ new.grid\n" + c.out);
    EXPECT_EQ(result.status, c.status);
    expectErrors(result.err, c.errors);
  }

  // new.grid still holds the last case's brick at row 15, which by itself gives status 2. The
  // status therefore does not show that the absent file was noticed; the checks on the message do.
  fs::remove(work / "old.grid");
  const Outcome missing = run({"diff", "old.grid", "new.grid"});
  EXPECT_EQ(missing.status, 2);
  // rfind with position 0 can match only at the very start, so this is a prefix test: the message
  // about the old level comes before anything said about the new one.
  EXPECT_EQ(missing.err.rfind("old.grid: error: ", 0), 0u) << missing.err;
  expectErrors(missing.err, {"No such file or directory", "[cannot-open]"});
}

// git difftool hands diff temporary copies of the versions (and /dev/null for a level added or
// deleted): -L names them by the level's path instead, in the header and in the messages.
TEST_F(GridTool, DiffLabelsNameTheLevelsInsteadOfTheirPaths) {
  // The two levels differ in one brick, at row 3, column 5, so the cases that compare them share a
  // single entry and vary in the header alone. bad.grid holds a category the catalogue lacks.
  file("old.grid", "0 0 1 0\n");
  file("new.grid", "0 0 1 0\n3 5 8 1\n");
  file("bad.grid", "0 0 9 0\n");
  const std::string added = "row 3, column 5: added Lava stone brick 1\n";
  const struct {
    const char* name;
    // What follows the word diff on the command line, labels and levels in the order given.
    std::vector<std::string> args;
    // The complete standard output, header included, unlike the out of DiffCase.
    std::string out;
    int status;
    std::vector<std::string> errors;
  } cases[] = {
      {"no label: the paths",
       {"old.grid", "new.grid"},
       "--- old.grid\n+++ new.grid\n" + added,
       1,
       {}},
      {"one label names both",
       {"-L", "levels/castle.grid", "old.grid", "new.grid"},
       "--- levels/castle.grid\n+++ levels/castle.grid\n" + added,
       1,
       {}},
      {"two labels name OLD then NEW",
       {"--label", "castle (before)", "-L", "castle (after)", "old.grid", "new.grid"},
       "--- castle (before)\n+++ castle (after)\n" + added,
       1,
       {}},
      {"labels among the levels",
       {"-L", "castle (before)", "old.grid", "-L", "castle (after)", "new.grid"},
       "--- castle (before)\n+++ castle (after)\n" + added,
       1,
       {}},
      {"a label quoted as names are",
       {"-L", "new\nline", "old.grid", "new.grid"},
       "--- \"new\\nline\"\n+++ \"new\\nline\"\n" + added,
       1,
       {}},
      {"each level's errors under its label",
       {"-L", "before.grid", "-L", "after.grid", "bad.grid", "bad.grid"},
       "",
       2,
       {"before.grid:1:", "[unknown-brick]", "after.grid:1:", "[unknown-brick]"}},
      {"/dev/null before: every brick added",
       {"-L", "levels/fresh.grid", "/dev/null", "new.grid"},
       "--- levels/fresh.grid\n+++ levels/fresh.grid\nrow 0, column 0: added Blue brick\n" + added,
       1,
       {}},
      {"/dev/null after: every brick removed",
       {"-L", "levels/gone.grid", "old.grid", "/dev/null"},
       "--- levels/gone.grid\n+++ levels/gone.grid\nrow 0, column 0: removed Blue brick\n",
       1,
       {}},
      {"/dev/null on both sides", {"/dev/null", "/dev/null"}, "", 0, {}},
      {"three labels",
       {"-L", "a", "-L", "b", "-L", "c", "old.grid", "new.grid"},
       "",
       2,
       {"--label"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"diff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = run(args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    expectErrors(result.err, c.errors);
    // Without -L the paths are expected in the output, so those cases end here. With a label,
    // neither output stream may contain a path, and that includes the refusal of three labels.
    if (std::find(c.args.begin(), c.args.end(), "-L") == c.args.end()) continue;
    for (const char* path : {"old.grid", "new.grid", "bad.grid", "/dev/null"})
      EXPECT_EQ((result.out + result.err).find(path), std::string::npos) << path;
  }

  // In JSON there is no header, so the labels have to appear in each entry's oldFile and newFile
  // instead of the paths.
  const Outcome json =
      run({"diff", "--format", "json", "-L", "before", "-L", "after", "old.grid", "new.grid"});
  EXPECT_EQ(json.status, 1) << json.err;
  const nlohmann::json changes = nlohmann::json::parse(json.out);
  // ASSERT, because the lines below index the first element, which an empty array does not have.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["oldFile"], "before");
  EXPECT_EQ(changes[0]["newFile"], "after");
}

TEST_F(GridTool, DiffJsonNamesTheBricksOrNull) {
  // The gold brick covers columns 4 and 5 of row 0, and the new level has only a red brick at
  // column 4. The emptied column 5 gives no entry of its own, so three entries are expected: one
  // changed, one added, one removed.
  file("old.grid", "0 0 1 0\n0 4 2 6\n0 5 2 7\n2 2 3 0\n");
  file("new.grid", "0 0 1 0\n0 4 1 2\n1 1 8 0\n");
  const Outcome result = run({"diff", "--format", "json", "old.grid", "new.grid"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"oldFile": "old.grid", "newFile": "new.grid", "row": 0, "column": 4, "change": "changed",
     "old": "Gold brick", "new": "Red brick", "oldCategory": 2, "oldSubCategory": 6,
     "newCategory": 1, "newSubCategory": 2},
    {"oldFile": "old.grid", "newFile": "new.grid", "row": 1, "column": 1, "change": "added",
     "old": null, "new": "Skull brick", "oldCategory": null, "oldSubCategory": null,
     "newCategory": 8, "newSubCategory": 0},
    {"oldFile": "old.grid", "newFile": "new.grid", "row": 2, "column": 2, "change": "removed",
     "old": "Bonus coin brick", "new": null, "oldCategory": 3, "oldSubCategory": 0,
     "newCategory": null, "newSubCategory": null}
  ])");
  // Parsed values are compared, so spacing and the order of keys do not matter. The order of the
  // entries does, since they form an array.
  EXPECT_EQ(nlohmann::json::parse(result.out), expected);

  // Equal levels still print a JSON document, the empty array. Printing nothing, as the text
  // format does, would make the parse below throw.
  const Outcome same = run({"diff", "--format", "json", "old.grid", "old.grid"});
  EXPECT_TRUE(quietSuccess(same));
  EXPECT_EQ(nlohmann::json::parse(same.out), nlohmann::json::array());
}

// A rectangle of cells in pixels: [x0, x1) by [y0, y1).
struct Box {
  // The right and bottom edges are exclusive, so boxes of neighbouring cells share no pixel.
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A cell is 48 pixels square. For example cells(3, 2, 2) spans x from 96 up to 192 and y from 144
// up to 192; the grid's 20 columns and 15 rows make the 960 by 720 picture.
Box cells(int row, int column, int width) {
  return {column * 48, row * 48, (column + width) * 48, row * 48 + 48};
}

// Whether the pixel lies in the frame drawn inside the box.
bool inFrame(const Box& box, int x, int y) {
  // The frame has the same thickness on each side. As x1 and y1 are exclusive, the right and
  // bottom strips start at x1 - f and y1 - f.
  const int f = level::FramePixels;
  return box.contains(x, y) &&
         (x < box.x0 + f || x >= box.x1 - f || y < box.y0 + f || y >= box.y1 - f);
}

// Mixes two packed colours one 8-bit channel at a time. With opacity 0.25, a channel of 200 over
// one of 100 gives 50 + 75 = 125. The opacity must lie between 0 and 1, or a channel could spill
// into its neighbour.
std::uint32_t blend(std::uint32_t over, std::uint32_t under, double opacity) {
  std::uint32_t mixed = 0;
  for (int shift : {16, 8, 0}) {
    const double channel =
        opacity * ((over >> shift) & 0xff) + (1 - opacity) * ((under >> shift) & 0xff);
    // Adding 0.5 before the cast rounds to the nearest whole number, where the cast alone would
    // cut off the fraction.
    mixed |= static_cast<std::uint32_t>(channel + 0.5) << shift;
  }
  return mixed;
}

// Allows each channel to be off by up to 2, because a blend rounded in another way may land on a
// neighbouring value. Used for the faded cells alone; other pixels must match exactly.
bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    // The channels are made signed before subtracting: as unsigned values, 3 - 5 would wrap to a
    // huge number.
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) >
        2) {
      return false;
    }
  }
  return true;
}

// Builds the expected picture pixel by pixel from separate renders of the two levels, then
// compares the diff's picture with it. The reference is thus the tool's own render command, not a
// stored image.
TEST_F(GridTool, DiffPictureFramesEachEntryOverTheNewLevel) {
  // Row 1: a brick added. Row 3: a gold brick removed, a blue brick in its right cell added.
  // Row 5: a gold brick changed to a red brick, its right cell left empty. Row 7: a two-cell
  // brick removed from an otherwise empty place. Row 9: a brick that stays.
  file("old.grid", "3 2 2 6\n3 3 2 7\n5 8 2 6\n5 9 2 7\n7 12 2 0\n7 13 2 1\n9 0 7 0\n");
  file("new.grid", "1 1 8 0\n3 3 1 0\n5 8 1 2\n9 0 7 0\n");
  const Outcome diff = run({"diff", "old.grid", "new.grid", "-o", "diff.png"});
  // Writing a picture does not change the status: differing levels still give 1.
  ASSERT_EQ(diff.status, 1) << diff.err;
  ASSERT_TRUE(quietSuccess(run({"render", "new.grid", "-o", "new.png"})));
  ASSERT_TRUE(quietSuccess(run({"render", "old.grid", "-o", "old.png"})));
  const level::Picture picture = level::decodePng(readBytes(work / "diff.png"));
  const level::Picture now = level::decodePng(readBytes(work / "new.png"));
  const level::Picture old = level::decodePng(readBytes(work / "old.png"));
  ASSERT_FALSE(picture.empty());
  // The loops below visit fixed coordinates up to 959 and 719, so the size is settled first.
  ASSERT_EQ(picture.width(), 960);
  ASSERT_EQ(picture.height(), 720);

  // In drawing order: a later frame covers an earlier one where they share a cell.
  const struct {
    // The removed gold brick's box (columns 2 and 3) and the added blue brick's box (column 3)
    // overlap. In column 3 the added frame covers all of the removed one, which shows only in
    // column 2.
    Box box;
    std::uint32_t colour;
  } frames[] = {
      {cells(1, 1, 1), level::AddedColour},    {cells(3, 2, 2), level::RemovedColour},
      {cells(3, 3, 1), level::AddedColour},    {cells(5, 8, 2), level::ChangedColour},
      {cells(7, 12, 2), level::RemovedColour},
  };
  // Removed bricks' cells that the new level leaves empty.
  const Box faded[] = {cells(3, 2, 1), cells(7, 12, 1), cells(7, 13, 1)};

  // Mismatches are counted and only the first is described, as a failure for each of the 691,200
  // pixels would bury the report.
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      // Starts from the new level's render, which must show through unchanged wherever there is
      // neither a faded brick nor a frame.
      std::uint32_t expected = now.pixel(x, y);
      bool exact = true;
      for (const Box& box : faded) {
        if (box.contains(x, y)) {
          // The old level's pixel is laid over the new one's, so a removed brick stays faintly
          // visible in a cell that is now empty.
          expected = blend(old.pixel(x, y), now.pixel(x, y), level::FadedOpacity);
          exact = false;
        }
      }
      // Frames come after fading because they are opaque: a frame pixel in a faded cell has the
      // plain frame colour and must again match exactly.
      for (const auto& frame : frames) {
        if (inFrame(frame.box, x, y)) {
          // There is no break, so the last matching frame wins. Pixel (150, 144) lies in both the
          // removed and the added frame of row 3 and ends up with AddedColour.
          expected = frame.colour;
          exact = true;
        }
      }
      const std::uint32_t got = picture.pixel(x, y);
      if (exact ? got == expected : near(got, expected)) continue;
      if (++wrong == 1) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                " instead of " + std::to_string(expected);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
  // The faded gold brick is neither the background nor the gold brick itself.
  const int x = 2 * 48 + 24, y = 3 * 48 + 24;
  // The loop takes its opacity from level::FadedOpacity, so a value of 0 or 1 there could still
  // agree with it. These two checks, at the middle of row 3, column 2, rule out both ends.
  EXPECT_NE(picture.pixel(x, y), now.pixel(x, y));
  EXPECT_NE(picture.pixel(x, y), old.pixel(x, y));

  // Nothing differs: the picture is the new level's.
  ASSERT_TRUE(quietSuccess(run({"diff", "new.grid", "new.grid", "-o", "same.png"})));
  // Compares the files' bytes, which is stricter than equal pixels: the encoded PNG must be the
  // same as the one render writes.
  EXPECT_EQ(readBytes(work / "same.png"), readBytes(work / "new.png"));
  // A picture that cannot be written is trouble.
  const Outcome unwritable = run({"diff", "old.grid", "new.grid", "-o", "no/such/folder.png"});
  // These levels differ, which otherwise gives 1; the failed write takes precedence.
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.err,
            "quellon-grid: error: cannot write 'no/such/folder.png': No such file or directory\n");
}

TEST_F(GridTool, ShowPrintsOneBrickPerLineWithoutARuntimeTree) {
  // Lines that cannot be read still give status 0 here, where diff gives 2. Git abandons a diff
  // when its textconv command fails, so show has to succeed on a level the editor refuses.
  const struct {
    const char* name;
    std::string level;
    // The err text starts at the file name; the loop puts the working folder's path in front,
    // which is not known until the test runs.
    Expected expected;
  } cases[] = {
      {"bricks in row-major order, a two-cell brick once",
       "14 19 8 3\n0 6 2 5\n0 5 2 4\n0 0 1 0\n",
       {"row 0, column 0: Blue brick\nrow 0, column 5: Silver brick\n"
        "row 14, column 19: Lava stone brick 3\n",
        0, ""}},
      {"halves alone and a brick the catalogue lacks",
       "2 19 2 6\n3 0 2 1\n4 4 9 0\n",
       {"row 2, column 19: Gold brick (left half)\nrow 3, column 0: Steel brick (right half)\n"
        "row 4, column 4: unlisted brick 9:0\n",
        0, ""}},
      {"an empty level", "", {"", 0, ""}},
      {"lines the editor refuses, shown after the bricks it reads",
       "0 0 1 0\nzero\n15 0 1 0\n\n0 3 1 1\n0 4 1 \x1b[31m\n",
       {"row 0, column 0: Blue brick\nrow 0, column 3: Green brick\n"
        "line 2: cannot be read: \"zero\"\nline 3: outside the grid: \"15 0 1 0\"\n"
        "line 4: cannot be read: \"\"\nline 6: cannot be read: \"0 4 1 \\033[31m\"\n",
        0, ""}},
      {"a file that cannot be opened",
       "",
       {"", 2,
        "level.grid: error: cannot read the file: "
        "it is a directory [cannot-open]\n"}},
  };
  // No runtime tree anywhere near: the working folder is empty.
  fs::create_directory(work / "empty");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all copes with either a file or a folder left by the previous case, and with nothing
    // there on the first.
    fs::remove_all(work / "level.grid");
    // Status 2 marks the case that cannot be opened. A folder is put where the level should be,
    // and the case's level text is not used.
    if (c.expected.status == 2) {
      fs::create_directory(work / "level.grid");
    } else {
      file("level.grid", c.level);
    }
    // Run on the file by its path, as git runs it: the messages start with that path.
    Expected expected = c.expected;
    if (!expected.err.empty()) expected.err = work.path().string() + "/" + expected.err;
    expectOutcome(
        runProgram(QUELLON_GRID_EXE, {"show", (work / "level.grid").string()}, work / "empty"),
        expected);
  }
}

// Quotes a word for the shell that runs git's textconv command.
std::string shellQuoted(const std::string& word) {
  // Inside single quotes the shell takes each character literally except the quote itself. That
  // one is written by closing the quotes, adding an escaped quote and opening them again, so it's
  // becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST_F(GridTool, GitDiffNamesTheChangedBrickThroughShow) {
  const fs::path repo = work / "levels repo";
  fs::create_directory(repo);
  // Neither the user's nor the system's git settings, nor an outer repository, take part.
  const std::vector<std::string> environment = {"GIT_CONFIG_NOSYSTEM=1",
                                                "GIT_CONFIG_GLOBAL=/dev/null",
                                                "HOME=" + work.path().string(),
                                                "GIT_PAGER=cat",
                                                "GIT_DIR",
                                                "GIT_WORK_TREE",
                                                "GIT_INDEX_FILE"};
  // Runs git in the repository and returns its standard output. Plain git diff exits with 0 even
  // when it finds differences, so any other status means trouble, including a textconv command
  // that failed.
  const auto git = [&](const std::vector<std::string>& args) {
    const Outcome result = runProgram("git", args, repo, environment);
    EXPECT_EQ(result.status, 0) << "git " << testing::PrintToString(args) << ": " << result.err;
    return result.out;
  };
  git({"init", "-q"});
  // A commit needs an author, and with the user's settings shut out the repository has to supply
  // one.
  git({"config", "user.name", "Level Designer"});
  git({"config", "user.email", "designer@example.org"});
  git({"config", "commit.gpgsign", "false"});
  // Git hands this text to a shell with a file name appended. The program's path is quoted in case
  // it holds spaces, while show stays outside the quotes as a separate argument.
  git({"config", "diff.quellon.textconv", shellQuoted(QUELLON_GRID_EXE) + " show"});
  // Ties the .grid files to the quellon driver configured above. Without this line git would
  // compare the raw numbers.
  testfiles::writeBytes(repo / ".gitattributes", "*.grid diff=quellon\n");
  testfiles::writeBytes(repo / "castle.grid", "0 0 1 0\n2 3 2 6\n2 4 2 7\n5 5 3 0\n");
  // A level with a trailing blank line beside it: the editor refuses it, git must not.
  testfiles::writeBytes(repo / "draft.grid", "1 1 1 0\n\n");
  git({"add", ".gitattributes", "castle.grid", "draft.grid"});
  git({"commit", "-q", "-m", "A castle"});

  // Both halves of the gold brick become silver, so two raw lines change while show's text changes
  // in one.
  testfiles::writeBytes(repo / "castle.grid", "0 0 1 0\n2 3 2 4\n2 4 2 5\n5 5 3 0\n");
  testfiles::writeBytes(repo / "draft.grid", "1 1 1 0\n1 2 1 1\n\n\n");
  const std::string diff = git({"diff", "--no-color"});
  // The newline and the sign in the searched text tie it to the start of a diff line, so it must
  // be an added line and not mere context.
  EXPECT_NE(diff.find("\n+row 1, column 2: Green brick\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("\n+line 4: cannot be read: \"\"\n"), std::string::npos) << diff;
  // The removed and the added line must be adjacent, which shows the two-cell brick as a single
  // change.
  EXPECT_NE(diff.find("\n-row 2, column 3: Gold brick\n+row 2, column 3: Silver brick\n"),
            std::string::npos)
      << diff;
  // A leading space marks a context line: the untouched brick is also shown by name.
  EXPECT_NE(diff.find("\n row 0, column 0: Blue brick\n"), std::string::npos) << diff;
  // The raw text of the level must not appear anywhere, as git compares only what show prints.
  EXPECT_EQ(diff.find("2 3 2 6"), std::string::npos) << diff;

  // With -a both changed levels are committed, so the log below covers the draft as well as the
  // castle.
  git({"commit", "-q", "-a", "-m", "Silver in the castle"});
  const std::string log = git({"log", "-p", "--no-color", "-1"});
  EXPECT_NE(log.find("\n+row 2, column 3: Silver brick\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n+line 4: cannot be read: \"\"\n"), std::string::npos) << log;
  // The whole history, the first commit with the refused level included.
  const std::string history = git({"log", "-p", "--no-color"});
  // This brick is an added line only in the first commit; in the second it is unchanged. Finding
  // it shows that git got through the first version of draft.grid, blank line and all.
  EXPECT_NE(history.find("\n+row 1, column 1: Blue brick\n"), std::string::npos) << history;
}

}  // namespace
