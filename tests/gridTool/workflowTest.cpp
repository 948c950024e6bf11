// quellon-grid where a level team works: folders of levels (and sub-folders that cannot be
// listed), levels piped in, one status rule for every command, check's closing summary and the
// catalogue a level may use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::writeBytes;

// Runs the command-line tool on small level files and compares its exit status and its two output
// streams with exact text. `file` puts a level in the test's folder; `run` takes the arguments and
// the files to pipe in, and returns an `Outcome`. Tables of such runs check the rules that hold
// across commands. What a run writes stays for the rest of the test, so a page or picture can be
// examined afterwards. In this first test the levels are not created in the expected order:
// `b.grid` must come between the folders `a` and `world 2`, and `notes.txt` must add no line.
TEST_F(GridTool, AFolderMeansEveryLevelBelowItInPathOrder) {
  fs::create_directories(work / "levels/world 2");
  fs::create_directories(work / "levels/a");
  file("levels/b.grid", "15 0 1 0\n0 0 1 0\n");
  file("levels/world 2/c.grid", "0 0 9 0\n");
  file("levels/a/z.grid", "0 0 1\n0 1 1 0\n");
  file("levels/notes.txt", "not a level\n");
  const Outcome result = run({"check", "--quiet", "--format", "concise", "levels", "-"},
                             {file("piped", "0 0 1 0 x\n")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "levels/a/z.grid:1:6: error: a fourth number, the sub-category, was expected; a line "
            "holds row column category sub-category [unreadable-line]\n"
            "levels/b.grid:1:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]\n"
            "levels/world 2/c.grid:1:5: error: category 9 does not exist; `quellon-grid bricks` "
            "lists the catalogue [unknown-brick]\n"
            "<stdin>:1:9: warning: the editor ignores the text after the fourth number "
            "[ignored-text]\n");
  EXPECT_EQ(result.err, "");
}

// Folders nested below `folder` until the path from there reaches PATH_MAX, which no process
// can open by name, root included: made and removed through descriptors. Returns the path of
// the first one that cannot be opened, relative to `folder`'s parent.
class TooDeepFolders {
 public:
  // Goes down one folder at a time from a descriptor of the folder above, so that no call is given
  // the long path. With Linux's PATH_MAX of 4096 and `levels` as the start, twenty names make 6 +
  // 20 * 201 = 4026 characters, which still fits; the twenty-first makes 4227 and ends the loop.
  explicit TooDeepFolders(const fs::path& folder) : folder_(folder) {
    const std::string name(200, 'd');
    std::string relative = folder.filename().string();
    int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (parent >= 0) {
      relative += "/" + name;
      // Stopping here leaves `parent` open for the close after the loop and `firstTooDeep_` empty,
      // which tells the test that the chain is too short.
      if (mkdirat(parent, name.c_str(), 0755) != 0) break;
      const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(parent);
      parent = child;
      // Counted even when `openat` failed, because `mkdirat` has already made the folder and the
      // destructor has to remove it.
      ++depth_;
      // PATH_MAX includes the terminating null, so a path of exactly that many characters is
      // already too long.
      if (relative.size() >= PATH_MAX) {
        firstTooDeep_ = relative;
        break;
      }
    }
    if (parent >= 0) close(parent);
  }
  // Works from the inside out, since AT_REMOVEDIR takes only an empty folder.
  ~TooDeepFolders() {
    // Each time from the top, removing the deepest folder that is left.
    const std::string name(200, 'd');
    for (; depth_ > 0; --depth_) {
      int parent = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // With `depth_` at 3 this goes down two levels, and the third folder is then removed from
      // its parent.
      for (int level = 1; level < depth_ && parent >= 0; ++level) {
        const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(parent);
        parent = child;
      }
      // When a folder on the way down cannot be opened, nothing below it can be reached either, so
      // the remaining ones are left in place.
      if (parent < 0) return;
      unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      close(parent);
    }
  }
  // A copy would try to remove the same folders a second time.
  TooDeepFolders(const TooDeepFolders&) = delete;
  TooDeepFolders& operator=(const TooDeepFolders&) = delete;

  const std::string& firstTooDeep() const { return firstTooDeep_; }

 private:
  fs::path folder_;
  // Folders made and not yet removed.
  int depth_ = 0;
  std::string firstTooDeep_;
};

TEST_F(GridTool, ASubFolderThatCannotBeListedIsTroubleForEveryCommandThatTakesFolders) {
  fs::create_directories(work / "levels");
  file("levels/a.grid", "0 0 1 0\n");
  // A local of the test body, so the folders are removed before the fixture is destroyed, also
  // when an ASSERT returns early.
  const TooDeepFolders deep(work / "levels");
  // An empty path would make the `substr` below throw.
  ASSERT_FALSE(deep.firstTooDeep().empty());
  // Named relative to the folder given, as every message names a level below it.
  const std::string unlisted = deep.firstTooDeep().substr(std::string("levels/").size());
  // The last part is the system's own text for ENAMETOOLONG.
  const std::string message =
      "quellon-grid: error: cannot list the folder " + unlisted + ": File name too long\n";
  struct Case {
    std::vector<std::string> args;
    // What the command still does for the level it could list.
    std::string out;
    std::string err;
  };
  // `a.grid` has no problems, so the status 2 expected below comes from the folder alone. The
  // summary of check and gallery follows the error on the same stream and counts just the level
  // that was read.
  const std::vector<Case> cases = {
      {{"check", "levels"}, "", message + "no problems in 1 file\n"},
      {{"info", "levels"},
       "levels/a.grid\n  bricks: 1\n  rows in use: 0 (1 of 15)\n  Generic bricks: 1\n"
       "    Blue brick: 1\n",
       message},
      {{"fmt", "--check", "levels"}, "", message},
      {{"gallery", "levels", "-o", "page.html"}, "", message + "no problems in 1 file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // The page is written all the same, with the folders it could not show.
  const std::string page = testfiles::readBytes(work / "page.html");
  // The gallery case is the one that writes this page, so it can be read only after the loop.
  EXPECT_NE(page.find("a.grid"), std::string::npos);
  EXPECT_NE(page.find("Folders that could not be read"), std::string::npos);
}

TEST_F(GridTool, StandardInputIsALevelForEveryCommandThatReadsOne) {
  const fs::path level = file("level.grid", "0 0 1 0\n0 3 2 6\n0 4 2 7\n");
  const fs::path other = file("other.grid", "0 0 1 0\n");
  // The two halves in columns 3 and 4 count as one Gold brick: three lines in the file, but two
  // bricks in info, and one added brick in diff, where the shared Blue brick is not mentioned.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"check", "--quiet", "-"}, 0, ""},
      {{"show", "-"}, 0, "row 0, column 0: Blue brick\nrow 0, column 3: Gold brick\n"},
      {{"info", "-"}, 0, "<stdin>\n  bricks: 2\n"},
      {{"fmt", "-"}, 0, "0 0 1 0\n0 3 2 6\n0 4 2 7\n"},
      {{"fmt", "--check", "-"}, 0, ""},
      {{"diff", "other.grid", "-"},
       1,
       "--- other.grid\n+++ <stdin>\nrow 0, column 3: added Gold brick\n"},
      {{"render", "-", "-o", "piped.png"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome result = run(c.args, {level});
    EXPECT_EQ(result.status, c.status) << result.err;
    // `c.out` is only the expected beginning of the output, so an empty one accepts any output.
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
  }
  EXPECT_TRUE(fs::exists(work / "piped.png"));
  // Standard input may stand for one side of a diff, as in the table, but not for both.
  EXPECT_EQ(run({"diff", "-", "-"}, {level}).status, 2);
}

// 0 all fine; 1 problems found in a level; 2 the command could not do its job.
TEST_F(GridTool, EveryCommandFollowsOneStatusRule) {
  file("good.grid", "0 0 1 0\n");
  file("unknown.grid", "0 0 9 0\n");
  // The blank second line is what sets this level apart from `good.grid`: show accepts it, while
  // render, info and fmt --check give 1.
  file("refused.grid", "0 0 1 0\n\n");
  // A folder serves both as an input that is no level and as an output path that cannot be
  // written.
  fs::create_directory(work / "folder");
  // The same file can give different statuses. A missing file is a finding for check, hence 1, but
  // stops the other commands, hence 2; the unknown brick gives 1 in check and render, but 2 in
  // diff, which then has nothing to compare.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"check", "--quiet", "good.grid"}, 0},
      {{"check", "--quiet", "unknown.grid"}, 1},
      {{"check", "--quiet", "missing.grid"}, 1},
      {{"render", "good.grid", "-o", "good.png"}, 0},
      {{"render", "unknown.grid", "-o", "unknown.png"}, 1},
      {{"render", "refused.grid", "-o", "refused.png"}, 1},
      {{"render", "missing.grid", "-o", "missing.png"}, 2},
      {{"render", "good.grid", "-o", "folder"}, 2},
      {{"info", "good.grid"}, 0},
      {{"info", "refused.grid"}, 1},
      {{"info", "missing.grid"}, 2},
      {{"show", "refused.grid"}, 0},
      {{"show", "missing.grid"}, 2},
      {{"show", "folder"}, 2},
      {{"fmt", "--check", "good.grid"}, 0},
      {{"fmt", "--check", "refused.grid"}, 1},
      {{"fmt", "--check", "missing.grid"}, 2},
      {{"diff", "good.grid", "good.grid"}, 0},
      {{"diff", "good.grid", "unknown.grid"}, 2},
      {{"diff", "good.grid", "missing.grid"}, 2},
      {{"diff", "good.grid", "good.grid", "-o", "folder"}, 2},
      {{"bricks"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
  }
}

TEST_F(GridTool, CheckClosesWithASummaryUnlessQuiet) {
  // Two bricks in one cell make the single warning.
  file("a.grid", "0 0 1 0\n0 0 1 1\n");
  // One row outside the grid and two unknown categories make the three errors.
  file("b.grid", "15 0 1 0\n0 0 9 0\n0 1 9 0\n");
  file("c.grid", "0 0 1 0\n");
  // The second count is of the files checked and is left out when each of them has problems: "in 2
  // of 3 files", but "in 1 file". A limit of one problem does not lower the total of 3, and the
  // JSON format keeps the summary.
  const struct {
    std::vector<std::string> args;
    std::string summary;
  } cases[] = {
      {{"check", "a.grid", "b.grid", "c.grid"}, "3 errors and 1 warning in 2 of 3 files\n"},
      {{"check", "c.grid"}, "no problems in 1 file\n"},
      {{"check", "a.grid", "c.grid"}, "1 warning in 1 of 2 files\n"},
      {{"check", "b.grid"}, "3 errors in 1 file\n"},
      {{"check", "--max-problems", "1", "b.grid"}, "3 errors in 1 file\n"},
      {{"check", "--quiet", "a.grid", "b.grid"}, ""},
      {{"check", "--format", "json", "c.grid", "a.grid"}, "1 warning in 1 of 2 files\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args).err, c.summary);
  }
}

TEST_F(GridTool, BricksListsTheCatalogue) {
  const Outcome text = run({"bricks"});
  EXPECT_EQ(text.status, 0);
  // The heading and its first brick are searched for as one piece, so the brick must follow
  // directly.
  EXPECT_NE(text.out.find("Generic bricks (category 1)\n  1:0  Blue brick\n"), std::string::npos);
  EXPECT_NE(text.out.find("  2:6  Gold brick (two cells: left half 2:6, right half 2:7)\n"),
            std::string::npos);

  const nlohmann::json bricks = nlohmann::json::parse(run({"bricks", "--format", "json"}).out);
  // The loop indexes both lists with `i`, so a difference in length has to end the test here.
  ASSERT_EQ(bricks.size(), catalogue::bricks().size());
  for (std::size_t i = 0; i < bricks.size(); ++i) {
    // The same position in both lists must be the same brick, so the order of the output is
    // checked too.
    const catalogue::CatalogueBrick& brick = catalogue::bricks()[i];
    SCOPED_TRACE(brick.label);
    EXPECT_EQ(bricks[i].at("category"), brick.category);
    EXPECT_EQ(bricks[i].at("subCategory"), brick.subCategory);
    EXPECT_EQ(bricks[i].at("name"), brick.label);
    EXPECT_EQ(bricks[i].at("cells"), brick.twoCells ? 2 : 1);
  }
}

}  // namespace
