// quellon-grid merge run as a process, as git runs a merge driver: the file it writes over OURS,
// what it says on standard error, the versions it refuses leaving every file as it was, its
// other outputs and its picture, and a hostile version answered in bounded memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/levelDiff.h"
#include "level/picture.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;

// A blue (1:0), a green (1:1) and a red (1:2) brick in row 3.
const std::string Base = "0 0 1 0\n3 4 1 0\n3 5 1 1\n";

struct MergeRun {
  const char* name;
  // The versions' bytes; an empty one is none when `missing` names it.
  std::string base;
  std::string ours;
  std::string theirs;
  std::vector<std::string> extra;
  int status;
  // OURS after the run.
  std::string merged;
  std::string err;
  // A version given as a path where there is no file: "base", "ours" or "theirs".
  std::string missing = "";
};

TEST_F(GridTool, MergeWritesTheMergedLevelOverOursOrLeavesItAsItWas) {
  const std::string bad = "0 0 1 0\nbad\n";
  const MergeRun cases[] = {
      {"neighbouring cells",
       Base,
       "0 0 1 0\n3 4 1 2\n3 5 1 1\n",
       "0 0 1 0\n3 4 1 0\n3 5 8 3\n",
       {},
       0,
       "0 0 1 0\n3 4 1 2\n3 5 8 3\n",
       ""},
      {"the same cell two ways",
       Base,
       "0 0 1 0\n3 4 1 2\n3 5 1 1\n",
       "0 0 1 0\n3 4 8 3\n3 5 1 1\n",
       {"--path", "levels/castle.grid"},
       1,
       "0 0 1 0\n3 4 1 2 <<< conflict: theirs 8 3\n3 5 1 1\n",
       "levels/castle.grid: conflict at row 3, column 4: ours Red brick, theirs Lava stone brick "
       "3\nlevels/castle.grid: 1 conflict, marked on its cell's line with theirs' brick; the "
       "editor shows ours there, and quellon-grid check lists the marks left\n"},
      {"ours removes a brick theirs changes, and adds a two-cell brick",
       Base,
       "0 0 1 0\n3 5 1 1\n7 3 2 6\n7 4 2 7\n",
       "0 0 1 0\n3 4 1 1\n3 5 1 1\n",
       {"--path", "castle.grid"},
       1,
       "0 0 1 0\n3 4 0 0 <<< conflict: theirs 1 1\n3 5 1 1\n7 3 2 6\n7 4 2 7\n",
       ""},
      {"a level both branches added",
       "",
       "4 4 1 0\n",
       "4 5 1 1\n",
       {},
       0,
       "4 4 1 0\n4 5 1 1\n",
       ""},
      {"a base that does not exist",
       "",
       "4 4 1 0\n",
       "4 5 1 1\n",
       {},
       0,
       "4 4 1 0\n4 5 1 1\n",
       "",
       "base"},
      {"ours shifts the level",
       Base,
       "1 0 1 0\n4 4 1 0\n4 5 1 1\n",
       "0 0 1 0\n3 4 1 0\n3 5 1 1\n3 6 1 3\n",
       {"--path", "castle.grid"},
       0,
       "1 0 1 0\n4 4 1 0\n4 5 1 1\n4 6 1 3\n",
       "castle.grid: ours shifts the level down 1 row; theirs' edits are carried along with it\n"},
      {"theirs with a line the editor cannot read",
       Base,
       Base + "9 9 1 0\n",
       bad,
       {"--path", "levels/castle.grid"},
       2,
       Base + "9 9 1 0\n",
       "levels/castle.grid (theirs):2:1: error: a number was expected, found 'bad' "
       "[unreadable-line]\n    2 | bad\n      | ^~~\nquellon-grid: error: the editor cannot open "
       "'levels/castle.grid (theirs)'; not merged, nothing written\n"},
      {"ours with a cell outside the grid",
       Base,
       "15 0 1 0\n",
       Base,
       {},
       2,
       "15 0 1 0\n",
       "ours.grid:1:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]\n    1 | "
       "15 0 1 0\n      | ^~\nquellon-grid: error: the editor cannot open 'ours.grid'; not "
       "merged, nothing written\n"},
      {"an ours that does not exist is an empty level", Base, "", Base, {}, 0, "", "", "ours"},
  };
  for (const MergeRun& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir folder;
    const auto place = [&](const char* role, const std::string& bytes) {
      const std::string name = std::string(role) + ".grid";
      if (c.missing != role) testfiles::writeBytes(folder / name, bytes);
      return name;
    };
    std::vector<std::string> args = {"merge", place("base", c.base), place("ours", c.ours),
                                     place("theirs", c.theirs)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome result = runGridTool(folder.path(), args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    if (!c.err.empty() || c.status == 0) {
      EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(readBytes(folder / "ours.grid"), c.merged);
  }
}

TEST_F(GridTool, MergeReadsTheNullDeviceAndAFolderAsGitHandsThem) {
  file("ours.grid", "4 4 1 0\n");
  file("theirs.grid", "4 5 1 1\n");
  EXPECT_TRUE(quietSuccess(run({"merge", "/dev/null", "ours.grid", "theirs.grid"})));
  EXPECT_EQ(readBytes(work / "ours.grid"), "4 4 1 0\n4 5 1 1\n");

  fs::create_directory(work / "folder");
  const Outcome folder = run({"merge", "folder", "ours.grid", "theirs.grid"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("folder: error: "), std::string::npos) << folder.err;
  EXPECT_NE(folder.err.find("quellon-grid: error: cannot read 'folder'; not merged, nothing "
                            "written\n"),
            std::string::npos)
      << folder.err;
  EXPECT_EQ(readBytes(work / "ours.grid"), "4 4 1 0\n4 5 1 1\n");
}

TEST_F(GridTool, MergeWritesAnotherOutputWhenAsked) {
  file("base.grid", Base);
  file("ours.grid", "0 0 1 0\n3 4 1 2\n3 5 1 1\n");
  file("theirs.grid", "0 0 1 0\n3 4 1 0\n3 5 8 3\n");
  const std::string merged = "0 0 1 0\n3 4 1 2\n3 5 8 3\n";

  EXPECT_TRUE(
      quietSuccess(run({"merge", "base.grid", "ours.grid", "theirs.grid", "-o", "m.grid"})));
  EXPECT_EQ(readBytes(work / "m.grid"), merged);
  EXPECT_EQ(readBytes(work / "ours.grid"), "0 0 1 0\n3 4 1 2\n3 5 1 1\n");

  const Outcome toStandardOutput =
      run({"merge", "base.grid", "ours.grid", "theirs.grid", "-o", "-"});
  EXPECT_TRUE(quietSuccess(toStandardOutput));
  EXPECT_EQ(toStandardOutput.out, merged);

  // The output is never one of the other versions, by any name.
  fs::create_symlink("theirs.grid", work / "link.grid");
  for (const char* output : {"base.grid", "theirs.grid", "link.grid"}) {
    SCOPED_TRACE(output);
    const Outcome refused = run({"merge", "base.grid", "ours.grid", "theirs.grid", "-o", output});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("give another file"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(work / "theirs.grid"), "0 0 1 0\n3 4 1 0\n3 5 8 3\n");
    EXPECT_EQ(readBytes(work / "base.grid"), Base);
  }
  EXPECT_TRUE(quietSuccess(run(
      {"merge", "base.grid", "ours.grid", "theirs.grid", "-o", (work / "ours.grid").string()})));
  EXPECT_EQ(readBytes(work / "ours.grid"), merged);

  const Outcome twoStandardInputs = run({"merge", "-", "ours.grid", "-"});
  EXPECT_EQ(twoStandardInputs.status, 2);
  EXPECT_EQ(twoStandardInputs.err,
            "quellon-grid: error: standard input can be only one of the levels\n");
}

// A rectangle of cells in pixels: [x0, x1) by [y0, y1), and whether a pixel lies in the frame
// drawn inside it.
struct Box {
  int x0, y0, x1, y1;
  bool inFrame(int x, int y) const {
    const int f = level::FramePixels;
    return x >= x0 && x < x1 && y >= y0 && y < y1 &&
           (x < x0 + f || x >= x1 - f || y < y0 + f || y >= y1 - f);
  }
};

Box cells(int row, int column, int width) {
  return {column * 48, row * 48, (column + width) * 48, row * 48 + 48};
}

TEST_F(GridTool, MergePictureFramesEachConflictOverTheMergedLevel) {
  // Row 3: a cell in conflict. Row 6: a gold brick against a silver one, framed as one brick.
  // Row 9: a clean change of theirs, not framed.
  file("base.grid", "3 4 1 0\n9 9 1 0\n");
  file("ours.grid", "3 4 1 2\n6 7 2 6\n6 8 2 7\n9 9 1 0\n");
  file("theirs.grid", "3 4 8 3\n6 7 2 4\n6 8 2 5\n9 9 1 1\n");
  const Outcome merge =
      run({"merge", "base.grid", "ours.grid", "theirs.grid", "-o", "m.grid", "-p", "m.png"});
  ASSERT_EQ(merge.status, 1) << merge.err;
  file("plain.grid", "3 4 1 2\n6 7 2 6\n6 8 2 7\n9 9 1 1\n");
  ASSERT_TRUE(quietSuccess(run({"render", "plain.grid", "-o", "plain.png"})));
  const level::Picture picture = level::decodePng(readBytes(work / "m.png"));
  const level::Picture plain = level::decodePng(readBytes(work / "plain.png"));
  ASSERT_EQ(picture.width(), 960);
  ASSERT_EQ(picture.height(), 720);
  const Box frames[] = {cells(3, 4, 1), cells(6, 7, 2)};
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      std::uint32_t expected = plain.pixel(x, y);
      for (const Box& box : frames)
        if (box.inFrame(x, y)) expected = level::ChangedColour;
      if (picture.pixel(x, y) == expected) continue;
      if (++wrong == 1) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST_F(GridTool, MergeOfAHostileVersionEndsInBoundedMemoryWritingNothing) {
  file("base.grid", Base);
  file("ours.grid", Base);
  // 16 MiB of lines the editor refuses, and a version larger than the tool reads. The bytes are
  // let go before the runs: a child's peak counts the memory the test held when it forked.
  {
    std::string refused;
    while (refused.size() < (16u << 20)) refused += "0 0 x 0\n";
    file("theirs.grid", refused);
  }
  testfiles::writeBytes(work / "huge.grid", "");
  fs::resize_file(work / "huge.grid", 1ull << 40);

  const Outcome lines = run({"merge", "base.grid", "ours.grid", "theirs.grid"});
  EXPECT_EQ(lines.status, 2);
  EXPECT_LT(lines.peakKiB, peakBoundKiB(48 * 1024));
  EXPECT_LT(lines.err.size(), 64u * 1024);
  EXPECT_NE(lines.err.find("theirs.grid: note: 2097102 more problems not shown (--max-problems)\n"
                           "quellon-grid: error: the editor cannot open 'theirs.grid'; not merged, "
                           "nothing written\n"),
            std::string::npos)
      << lines.err.substr(lines.err.size() > 2000 ? lines.err.size() - 2000 : 0);

  const Outcome huge = run({"merge", "huge.grid", "ours.grid", "theirs.grid"});
  EXPECT_EQ(huge.status, 2);
  EXPECT_LT(huge.peakKiB, peakBoundKiB(48 * 1024));
  EXPECT_EQ(huge.err,
            "huge.grid: error: the file is larger than this tool reads (more than 67108864 "
            "bytes); it stopped reading there [too-large]\nquellon-grid: error: 'huge.grid' is "
            "larger than this tool reads; not merged, nothing written\n");
  EXPECT_EQ(readBytes(work / "ours.grid"), Base);

  // Past the problems a read holds back to sort, each is printed as it is found, under its
  // version's name all the same.
  std::string many;
  for (int line = 0; line < 5000; ++line) many += "0 0 x 0\n";
  file("many.grid", many);
  const Outcome all =
      run({"--max-problems", "0", "merge", "base.grid", "ours.grid", "many.grid", "--path", "l"});
  EXPECT_EQ(all.status, 2);
  EXPECT_EQ(all.err.rfind("l (theirs):1:5: error: ", 0), 0u) << all.err.substr(0, 200);
  EXPECT_NE(all.err.find("l (theirs):5000:5: error: "), std::string::npos);
  EXPECT_EQ(readBytes(work / "ours.grid"), Base);
}

}  // namespace
