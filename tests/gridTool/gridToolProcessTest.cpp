// The built quellon-grid run as a process, as a build pipeline runs it: no display, files made
// in a temporary working folder, its exact output and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "gridToolProcess.h"
#include "level/levelRender.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// Runs the built tool as a child process on small level files and compares its exit status,
// standard output and standard error with what is expected. Each test gets a fresh folder `work`
// from the fixture: file() writes inputs into it and run() starts the tool there, so messages show
// plain relative names. Tests driven by a table reuse that folder for every row, so a row must
// clear or overwrite what the one before it left. Other tests compare one output form with
// another, decode the picture, or use the editor's own saving code as the reference.
enum class Kind { File, Missing, Folder, Pipe };

// One level and what `check` must say about it. The rows are filled by position, so a new field
// belongs at the end with a default, or every row changes meaning.
struct CheckCase {
  const char* name;
  // Decides what is put at level.grid before the run; Missing puts nothing there.
  Kind kind;
  // Written only for Kind::File; the other kinds leave it empty.
  std::string bytes;
  // Adds --strict, under which a level with warnings alone ends with 1 instead of 0, as the two
  // empty-file rows show.
  bool strict;
  std::string output;
  int status;
  // Empty for nearly all rows, because --quiet suppresses the summary line that check otherwise
  // prints on standard error.
  std::string err = "";
};

// Compares the whole output, so the order of the problems and their positions are fixed too. Lines
// and columns count from 1 and a tab is one column: in "\t 2 7 5 1 word" the word starts at column
// 11.
TEST_F(GridTool, CheckReportsEveryProblemOfALevelFile) {
  // Wording that several rows share. This string and `catalogue` carry the code and the line feed,
  // so they close a message; `lineForm` stands in the middle of one.
  const std::string unreadable = " [unreadable-line]\n";
  const std::string lineForm = "a line holds row column category sub-category";
  const std::string catalogue = "; `quellon-grid bricks` lists the catalogue [unknown-brick]\n";
  const CheckCase cases[] = {
      {"the editor's own save", Kind::File, "0 0 1 0\n0 5 2 4\n0 6 2 5\n14 19 8 3\n", false, "", 0},
      {"CR LF line ends, blanks, a word after the numbers, no final line feed", Kind::File,
       "0 0 1 0\r\n\t 2 7 5 1 word\r\n3 3 1 2", false,
       "level.grid:2:11: warning: the editor ignores the text after the fourth number "
       "[ignored-text]\n",
       0},
      {"a fifth number, a fraction, and lines ending in CR alone", Kind::File,
       "0 0 1 0 7\n0 1 1 0.5\n0 2 1 0\r0 3 1 0\r", true,
       "level.grid:1:9: warning: the editor ignores the text after the fourth number "
       "[ignored-text]\n"
       "level.grid:2:8: warning: the editor ignores the text after the fourth number "
       "[ignored-text]\n"
       "level.grid:3:9: warning: line ends are CR only: the editor reads the file as one line and "
       "ignores all after its first four numbers; turn each carriage return into a line feed "
       "(tr '\\r' '\\n') [ignored-text]\n",
       1},
      {"an empty file", Kind::File, "", false,
       "level.grid: warning: the level holds no brick [empty-level]\n", 0},
      {"an empty file, strict", Kind::File, "", true,
       "level.grid: warning: the level holds no brick [empty-level]\n", 1},
      {"unreadable lines, and a second line feed at the end", Kind::File,
       "0 0 1\n\nzero 0 1 0\n-1 0 1 0\n0 0 4294967296 0\n0 0 1 0\n\n", false,
       "level.grid:1:6: error: a fourth number, the sub-category, was expected; " + lineForm +
           unreadable + "level.grid:2:1: error: the line is empty; " + lineForm + "; remove it" +
           unreadable + "level.grid:3:1: error: a number was expected, found 'zero'" + unreadable +
           "level.grid:4:1: error: a number was expected, found '-'; the editor reads no negative "
           "numbers" +
           unreadable +
           "level.grid:5:5: error: the number 4294967296 is too large for a category (at most "
           "4294967295)" +
           unreadable + "level.grid:7:1: error: the line is empty; " + lineForm + "; remove it" +
           unreadable,
       1},
      {"cells outside the grid", Kind::File,
       "15 0 1 0\n0 20 1 0\n18446744073709551615 3 1 0\n14 19 1 0\n", false,
       "level.grid:1:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]\n"
       "level.grid:2:3: error: column 20 is outside the grid (columns 0 to 19) [outside-grid]\n"
       "level.grid:3:1: error: row 18446744073709551615 is outside the grid (rows 0 to 14) "
       "[outside-grid]\n",
       1},
      {"bricks the packs do not hold", Kind::File, "0 0 9 0\n0 1 1 4\n0 2 2 8\n", false,
       "level.grid:1:5: error: category 9 does not exist" + catalogue +
           "level.grid:2:5: error: sub-category 4 does not exist in category 1, Generic bricks, "
           "whose sub-categories are 0 to 3" +
           catalogue +
           "level.grid:3:5: error: sub-category 8 does not exist in category 2, Rich brick, whose "
           "sub-categories are 0 to 7" +
           catalogue,
       1},
      {"broken two-cell bricks", Kind::File, "1 3 2 6\n2 0 2 1\n3 5 2 0\n3 6 2 3\n4 19 2 4\n",
       false,
       "level.grid:1:5: error: left half of Gold brick (2:6) at row 1, column 3 without its right "
       "half (2:7) in column 4 [broken-two-cell-brick]\n"
       "level.grid:2:5: error: right half of Steel brick (2:1) at row 2, column 0 without its left "
       "half (2:0) to its left [broken-two-cell-brick]\n"
       "level.grid:3:5: error: left half of Steel brick (2:0) at row 3, column 5 without its right "
       "half (2:1) in column 6 [broken-two-cell-brick]\n"
       "level.grid:4:5: error: right half of Bronze brick (2:3) at row 3, column 6 without its "
       "left "
       "half (2:2) in column 5 [broken-two-cell-brick]\n"
       "level.grid:5:6: warning: left half of Silver brick (2:4) in the last column, row 4, column "
       "19, has no right half; the editor places a two-cell brick so in the last column "
       "[broken-two-cell-brick]\n",
       1},
      {"cells named twice, and a line of category 0", Kind::File,
       "0 0 1 0\n0 1 0 3\n0 0 1 1\n0 0 1 2\n", false,
       "level.grid:2:5: warning: category 0 empties row 0, column 1; the editor writes no line for "
       "an empty cell [empty-cell-line]\n"
       "level.grid:3:1: warning: row 0, column 0 is also set on line 1; this later line wins "
       "[duplicate-cell]\n"
       "level.grid:4:1: warning: row 0, column 0 is also set on line 3; this later line wins "
       "[duplicate-cell]\n",
       0},
      {"a later line that repairs a two-cell brick", Kind::File, "5 5 2 6\n5 6 1 0\n5 6 2 7\n",
       false,
       "level.grid:3:1: warning: row 5, column 6 is also set on line 2; this later line wins "
       "[duplicate-cell]\n",
       0},
      {"a missing file", Kind::Missing, "", false,
       "level.grid: error: cannot read the file: No such file or directory [cannot-open]\n", 1},
      {"a folder without levels", Kind::Folder, "", false, "", 0,
       "quellon-grid: warning: no level file (*.grid) under the folder 'level.grid'\n"},
      {"a named pipe, which is not waited on", Kind::Pipe, "", false,
       "level.grid: error: cannot read the file: it is not a regular file [cannot-open]\n", 1},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path level = work / "level.grid";
    // The name is shared by all rows and may hold a file or a folder from the row before. It must
    // be gone for the missing-file row, and for create_directory and mkfifo to make what the row
    // asks for.
    fs::remove_all(level);
    if (c.kind == Kind::File) writeBytes(level, c.bytes);
    if (c.kind == Kind::Folder) fs::create_directory(level);
    // Nobody ever writes to this pipe, so a plain blocking open for reading would hang. The run
    // would then be killed by its 60-second alarm and give 128 plus the signal number, not the
    // expected 1.
    if (c.kind == Kind::Pipe) {
      ASSERT_EQ(mkfifo(level.c_str(), 0600), 0);
    }
    // One line per problem: the text form's quoted lines are diagnosticsTest's.
    std::vector<std::string> args = {"check", "--quiet", "--format", "concise", "level.grid"};
    // The option goes in after the command word "check", which must stay first.
    if (c.strict) args.insert(args.begin() + 1, "--strict");
    const Outcome result = run(args);
    EXPECT_EQ(result.out, c.output);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
}

// Rebuilds the concise text from the JSON fields and compares it with a real concise run, so a
// difference in order, position, severity, message or code between the two forms fails.
TEST_F(GridTool, CheckJsonHoldsTheSameProblemsAsTheText) {
  file("a.grid", "0 0 1 0\n0 0 9 0\nbad\n");
  file("b.grid", "");
  // The order fixes the indexes used below: three problems from a.grid at 0 to 2, the empty b.grid
  // at 3, and the file that is never created at 4.
  const std::vector<std::string> files = {"a.grid", "b.grid", "missing.grid"};
  std::vector<std::string> args = {"check", "--format", "json"};
  args.insert(args.end(), files.begin(), files.end());
  const Outcome json = run(args);
  args = {"check", "--format", "concise"};
  args.insert(args.end(), files.begin(), files.end());
  const Outcome text = run(args);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(text.status, 1);

  const nlohmann::json problems = nlohmann::json::parse(json.out);
  ASSERT_TRUE(problems.is_array());
  std::string fromJson;
  for (const nlohmann::json& p : problems) {
    // The six fields used below and "text". A new key fails here until the test is taught about
    // it.
    ASSERT_EQ(p.size(), 7u) << p.dump();
    fromJson += p.at("file").get<std::string>();
    // A problem of the whole file has a null line and column, and its text then has no numbers:
    // "b.grid: warning: ..." beside "a.grid:2:1: ...".
    if (!p.at("line").is_null()) fromJson += ":" + std::to_string(p.at("line").get<int>());
    if (!p.at("column").is_null()) fromJson += ":" + std::to_string(p.at("column").get<int>());
    fromJson += ": " + p.at("severity").get<std::string>() + ": " +
                p.at("message").get<std::string>() + " [" + p.at("code").get<std::string>() + "]\n";
  }
  EXPECT_EQ(fromJson, text.out);
  // Stops the test here if the count is wrong, because the indexes below would otherwise reach
  // past the end of the array.
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems[0].at("line"), 2);
  EXPECT_EQ(problems[0].at("code"), "duplicate-cell");
  EXPECT_EQ(problems[0].at("text"), "0 0 9 0");
  EXPECT_EQ(problems[3].at("file"), "b.grid");
  EXPECT_TRUE(problems[3].at("line").is_null());
  EXPECT_TRUE(problems[3].at("text").is_null());
  EXPECT_EQ(problems[4].at("severity"), "error");

  // The summary goes to standard error in JSON too, and nothing else does.
  const Outcome warned = run({"check", "--format", "json", "b.grid"});
  // A warning alone leaves the status at 0 when --strict is not given.
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "1 warning in 1 file\n");
  const Outcome clean = run({"check", "--format", "json", file("c.grid", "0 0 1 0\n").string()});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "no problems in 1 file\n");
  // A run without problems still prints an empty array, so a reader can always parse the output.
  EXPECT_EQ(nlohmann::json::parse(clean.out), nlohmann::json::array());
}

// Checks the status, how standard error begins, and whether a picture results. A level with errors
// gives 1 even when its picture is drawn; an input that cannot be read or an output that cannot be
// written gives 2.
TEST_F(GridTool, RenderWritesThePictureOfALevelTheEditorOpens) {
  const struct {
    const char* name;
    std::string level;
    std::string output;
    int status;
    // How standard error begins; empty: it is empty.
    std::string errorStart;
    // True: the output must decode as a picture. False: no file of that name may exist after the
    // run.
    bool picture;
  } cases[] = {
      {"bricks", "0 0 1 0\n3 4 1 1\n", "out.png", 0, "", true},
      {"bricks and an unknown brick, drawn as the editor draws it", "0 0 1 0\n3 4 9 9\n", "out.png",
       1, "level.grid:2:5: error: category 9 does not exist", true},
      {"an empty level", "", "out.png", 0, "", true},
      {"a line the editor refuses", "0 0 1 0\n15 0 1 0\n", "out.png", 1,
       "level.grid:2:1: error: row 15 is outside the grid", false},
      {"a level that cannot be opened", "", "out.png", 2,
       "missing.grid: error: cannot read the file: No such file or directory", false},
      {"a folder that does not exist", "0 0 1 0\n", "no/such/folder.png", 2,
       "quellon-grid: error: cannot write 'no/such/folder.png': No such file or directory", false},
      {"standard output", "0 0 1 0\n", "-", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file("level.grid", c.level);
    // Without this, the picture of an earlier row would still be there and break the check that a
    // refused level leaves none.
    fs::remove(work / "out.png");
    // rfind with position 0 tests for a prefix: the row that expects an error about missing.grid
    // is the one that passes that name, which no row creates.
    const bool missing = c.errorStart.rfind("missing.grid", 0) == 0;
    const Outcome result = run({"render", missing ? "missing.grid" : "level.grid", "-o", c.output});
    EXPECT_EQ(result.status, c.status);
    if (c.errorStart.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      // Only as many characters as the row gives are compared, since the real message goes on with
      // the rest of its line and the quoted source.
      EXPECT_EQ(result.err.substr(0, c.errorStart.size()), c.errorStart) << result.err;
    }
    // With "-" the picture's bytes are the captured standard output itself, so any other text
    // printed there would spoil the decoding.
    const std::string png = c.output == "-" ? result.out : readBytes(work / c.output);
    if (!c.picture) {
      EXPECT_FALSE(fs::exists(work / c.output));
      continue;
    }
    const level::Picture picture = level::decodePng(png);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width(), 960);
    EXPECT_EQ(picture.height(), 720);
    // The last pixel of a picture of 960 by 720, counting from 0.
    EXPECT_EQ(picture.pixel(959, 719), level::PanelBackground);
  }
}

// Seven lines make five bricks: the line of category 0 leaves its cell empty, and the two gold
// halves count as one, while the lone silver half counts as a brick of its own.
TEST_F(GridTool, InfoCountsBricksByTheirCatalogueNames) {
  // Two blue bricks, a gold brick (both halves), a lone silver left half, a pair the catalogue
  // does not list, a cell emptied by category 0.
  file("a.grid", "2 0 1 0\n2 1 1 0\n2 3 2 6\n2 4 2 7\n7 5 2 4\n7 9 9 0\n8 1 0 4\n");
  file("bad.grid", "0 0 1 0\nbad\n");
  // bad.grid cannot be read as a level and empty.grid is never created, so both appear only on
  // standard error and the output describes a.grid alone.
  const Outcome text = run({"info", "a.grid", "bad.grid", "empty.grid"});
  EXPECT_EQ(text.out,
            "a.grid\n"
            "  bricks: 5\n"
            "  rows in use: 2, 7 (2 of 15)\n"
            "  Generic bricks: 2\n"
            "    Blue brick: 2\n"
            "  Rich brick: 2\n"
            "    Silver brick (left half): 1\n"
            "    Gold brick: 1\n"
            "  category 9: 1\n"
            "    unlisted brick 9:0: 1\n");
  // The lone half and the unlisted pair are errors, reported as render reports them; the level
  // is described all the same, as the editor opens it.
  const std::string aErrors =
      "a.grid:5:5: error: left half of Silver brick (2:4) at row 7, column 5 without its right "
      "half (2:5) in column 6 [broken-two-cell-brick]\n"
      "    5 | 7 5 2 4\n"
      "      |     ^~~\n"
      "a.grid:6:5: error: category 9 does not exist; `quellon-grid bricks` lists the catalogue "
      "[unknown-brick]\n"
      "    6 | 7 9 9 0\n"
      "      |     ^~~\n";
  // Files are reported in the order of the arguments. The last has no line to quote, so its
  // message stands without a source line and marker.
  EXPECT_EQ(text.err, aErrors +
                          "bad.grid:2:1: error: a number was expected, found 'bad' "
                          "[unreadable-line]\n"
                          "    2 | bad\n"
                          "      | ^~~\n"
                          "empty.grid: error: cannot read the file: No such file or directory "
                          "[cannot-open]\n");
  // The file that cannot be opened raises the status to 2. Without it, the next run gives 1 for
  // the errors inside the levels.
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(run({"info", "a.grid", "bad.grid"}).status, 1);

  file("b.grid", "0 0 1 1\n1 0 1 1\n3 0 1 1\n");
  const Outcome json = run({"info", "--format", "json", "a.grid", "b.grid"});
  EXPECT_EQ(json.status, 1);
  // The same text as in the run above: the format changes standard output only, and the errors
  // stay readable lines.
  EXPECT_EQ(json.err, aErrors);
  const nlohmann::json levels = nlohmann::json::parse(json.out);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].at("bricks"), 5);
  // Second category, second brick: the lone silver half (2:4) comes before the gold brick (2:6),
  // as in the text. The gold brick is given by its left half's sub-category. The extra parentheses
  // keep the preprocessor from splitting the braces at their commas.
  EXPECT_EQ(
      levels[0].at("categories")[1].at("bricks")[1],
      (nlohmann::json{{"name", "Gold brick"}, {"category", 2}, {"subCategory", 6}, {"count", 1}}));
  EXPECT_EQ(levels[1].at("file"), "b.grid");
  // Row 2 holds nothing, so it is left out of the list and not filled in as part of a range.
  EXPECT_EQ(levels[1].at("rows"), (nlohmann::json{0, 1, 3}));
  EXPECT_EQ(levels[1].at("categories")[0].at("title"), "Generic bricks");
}

// Covers the four outcomes of `fmt`: a file already in form, one it rewrites, and two it refuses,
// one for an error and one because text would be lost.
TEST_F(GridTool, FmtRewritesInTheFormTheEditorSaves) {
  // A file the editor's own save wrote is already in form.
  GridData saved(20, 15);
  // These calls take the column first, while a line of the file starts with the row: this cell is
  // saved as "14 19 8 3".
  saved.changeSquare(19, 14, {8, 3});
  saved.changeSquare(0, 0, {1, 0});
  saved.changeSquare(5, 0, {2, 4});
  saved.changeSquare(6, 0, {2, 5});
  saveStdGridToFile(work / "saved.grid", saved.getMatrix());
  const std::string savedBytes = readBytes(work / "saved.grid");
  // Taken before any run, so that the inode can be compared at the end.
  struct stat before {};
  ASSERT_EQ(stat((work / "saved.grid").c_str(), &before), 0);

  // Out of row order, with CR LF, a double blank, a trailing tab, a repeated cell, an emptied cell
  // and no last line feed. The later "0 0 1 2" wins over "0 0 1 1", the line of category 0
  // disappears, and the rest is sorted by row. The lone left half in the last column is only a
  // warning, so it does not stop the rewrite.
  const std::string messy = "3 3 1 0\r\n0 0 1 1\n0  0 1 2\t\n2 2 0 5\n14 19 2 0";
  file("messy.grid", messy);
  file("broken.grid", "0 0 1 0\n0 1 9 0\n");
  // The editor ignores what follows the fourth number; a rewrite would lose it.
  const std::string annotated = "0 0 1 0 keep this note\n0 1 1 0\r0 2 1 0\n";
  file("annotated.grid", annotated);

  const Outcome check = run({"fmt", "--check", "saved.grid", "messy.grid"});
  // fmt names the file, then its own reason.
  EXPECT_EQ(check.out.substr(0, check.out.find(':')), "messy.grid") << check.out;
  // One line in all, so saved.grid, which is in form, is not mentioned.
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << check.out;
  EXPECT_EQ(check.status, 1);
  // --check reports and sets the status, but must not write.
  EXPECT_EQ(readBytes(work / "messy.grid"), messy);
  EXPECT_TRUE(quietSuccess(run({"fmt", "--check", "saved.grid"})));

  // A refused file does not stop the batch: messy.grid is rewritten although the run ends with 1
  // for the two files after it.
  const Outcome rewrite = run({"fmt", "saved.grid", "messy.grid", "broken.grid", "annotated.grid"});
  EXPECT_EQ(rewrite.status, 1);
  EXPECT_EQ(rewrite.out, "");
  // The problems as every command shows them, each file's before fmt's own line about it.
  const std::string brokenProblems =
      "broken.grid:2:5: error: category 9 does not exist; `quellon-grid bricks` lists the "
      "catalogue [unknown-brick]\n"
      "    2 | 0 1 9 0\n"
      "      |     ^~~\n"
      "broken.grid: error: ";
  const std::string annotatedProblems =
      "annotated.grid:1:9: warning: the editor ignores the text after the fourth number "
      "[ignored-text]\n"
      "    1 | 0 0 1 0 keep this note\n"
      "      |         ^~~~\n"
      "annotated.grid:2:9: warning: line ends are CR only: the editor reads the file as one line "
      "and ignores all after its first four numbers; turn each carriage return into a line feed "
      "(tr '\\r' '\\n') [ignored-text]\n"
      "    2 | 0 1 1 0\\r0 2 1 0\n"
      "      |          ^\n"
      "annotated.grid: error: ";
  // Found at position 0: nothing is printed before it for saved.grid or messy.grid, although
  // messy.grid names a cell twice.
  EXPECT_EQ(rewrite.err.rfind(brokenProblems, 0), 0u) << rewrite.err;
  // The line feed in front makes sure this block starts on a line of its own, after the report on
  // broken.grid.
  EXPECT_NE(rewrite.err.find("\n" + annotatedProblems), std::string::npos) << rewrite.err;
  EXPECT_EQ(readBytes(work / "annotated.grid"), annotated);
  EXPECT_EQ(readBytes(work / "messy.grid"), "0 0 1 2\n3 3 1 0\n14 19 2 0\n");
  EXPECT_EQ(readBytes(work / "broken.grid"), "0 0 1 0\n0 1 9 0\n");
  // A file in form is left alone, not even replaced by an equal copy.
  struct stat after {};
  ASSERT_EQ(stat((work / "saved.grid").c_str(), &after), 0);
  // Equal bytes alone would not show this: a new file renamed over the old one has the same
  // contents but another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readBytes(work / "saved.grid"), savedBytes);

  // What fmt writes must itself pass the check, or repeated runs would keep changing the file.
  EXPECT_TRUE(quietSuccess(run({"fmt", "--check", "messy.grid"})));
  file("blank.grid", "4 4 0 0\n");
  EXPECT_TRUE(quietSuccess(run({"fmt", "blank.grid"})));
  // A level with no brick left is a file of no bytes, not one with a single line feed.
  EXPECT_EQ(readBytes(work / "blank.grid"), "");
}

// runProgram removes DISPLAY and WAYLAND_DISPLAY in the child, so a command that needed a window
// system would fail here even on a developer's desktop.
TEST_F(GridTool, EveryCommandRunsWithoutADisplay) {
  file("level.grid", "0 0 1 0\n");
  // check needs --quiet here, since its summary line would otherwise fail the test for an empty
  // standard error. The level is already in form, so fmt leaves it alone for the commands after
  // it.
  const std::vector<std::vector<std::string>> commands = {
      {"check", "--quiet", "level.grid"},
      {"render", "level.grid", "-o", "level.png"},
      {"info", "level.grid"},
      {"fmt", "level.grid"},
      {"diff", "level.grid", "level.grid", "-o", "diff.png"},
      {"show", "level.grid"},
      {"--help"},
      {"render", "--help"},
      {"diff", "--help"},
      {"--version"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const Outcome result = run(command);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(run({"--version"}).out.rfind("quellon-grid ", 0), 0u);
}

// Every misuse ends with 2, prints nothing on standard output, and gives a single line that begins
// with the program's name.
TEST_F(GridTool, UsageErrorsAreOneLineAndExitTwo) {
  file("level.grid", "0 0 1 0\n");
  // `error` is a fragment that must occur somewhere in the line, so the rest of the wording may
  // change freely.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "a command is required"},
      {{"frob", "level.grid"}, "unknown command 'frob'"},
      {{"--frob", "check", "level.grid"}, "unknown option '--frob'"},
      {{"check", "--frob", "level.grid"}, "--frob"},
      {{"check"}, "PATH is required"},
      {{"render", "level.grid"}, "--output is required"},
      {{"diff", "level.grid"}, "NEW is required"},
      {{"diff", "level.grid", "level.grid", "-o", "-"}, "give a file"},
      {{"show", "level.grid", "level.grid"}, "unexpected argument 'level.grid'"},
      {{"check", "--format", "xml", "level.grid"}, "xml"},
      {{"--data", "no-tree", "check", "level.grid"}, "cannot load the runtime tree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // run() puts its own --data before the arguments. The row that names a tree itself goes
    // through runProgram, so that its --data is the only one.
    const bool ownTree = !c.args.empty() && c.args.front() == "--data";
    const Outcome result =
        ownTree ? runProgram(QUELLON_GRID_EXE, c.args, work.path()) : run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("quellon-grid: error: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // The first line feed is also the last character, which means exactly one line. An empty
    // stream would pass this comparison, as both sides become npos, but the prefix check above has
    // already failed it.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

// Calls runProgram directly throughout, because run() would pass --data and bypass the search
// being tested.
TEST_F(GridTool, FindsTheInstalledTreeElseTheBuildsTree) {
  const fs::path level = file("level.grid", "0 0 8 3\n");
  // A working directory with no tree in it, so a run that succeeds here cannot have found its tree
  // there.
  fs::create_directory(work / "empty");
  // The build's program finds the build's runtime tree beside it, wherever it is started.
  const Outcome built = runProgram(QUELLON_GRID_EXE, {"check", level.string()}, work / "empty");
  EXPECT_EQ(built.status, 0) << built.err;

  // A copy with no tree beside it never takes the working directory's, even a runtime tree.
  fs::create_directory(work / "alone");
  // A copy and not a link: the installed case below shows that a link is followed to the real
  // program, which here would lead back to the build's tree.
  fs::copy_file(QUELLON_GRID_EXE, work / "alone/quellon-grid");
  // Started inside the runtime tree itself, the strongest temptation to use the working directory,
  // and it must still refuse.
  const Outcome nowhere =
      runProgram(work / "alone/quellon-grid", {"check", level.string()}, QUELLON_RUNTIME_DIR);
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_NE(nowhere.err.find("cannot find the runtime tree"), std::string::npos) << nowhere.err;
  // Unless --data names it.
  EXPECT_EQ(runProgram(work / "alone/quellon-grid", {"--data", ".", "check", level.string()},
                       QUELLON_RUNTIME_DIR)
                .status,
            0);

  // Installed: bin/quellon-grid and share/quellon-editor, reached through a link on the PATH.
  const fs::path prefix = work / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share");
  fs::copy_file(QUELLON_GRID_EXE, prefix / "bin/quellon-grid");
  // Linking the tree spares a copy; it only has to be found at this path.
  fs::create_directory_symlink(QUELLON_RUNTIME_DIR, prefix / "share/quellon-editor");
  fs::create_directory(work / "links");
  // There is no share folder next to links/, so the run succeeds only if the program follows the
  // link to prefix/bin and looks for the tree from there.
  fs::create_symlink(prefix / "bin/quellon-grid", work / "links/quellon-grid");
  const Outcome installed =
      runProgram(work / "links/quellon-grid", {"check", level.string()}, work / "empty");
  EXPECT_EQ(installed.status, 0) << installed.err;
  // Without --quiet the summary goes to standard error, so only standard output has to be empty.
  EXPECT_EQ(installed.out, "");
}

}  // namespace
