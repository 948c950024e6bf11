// The walk of a level folder and the problems of huge levels, run as a process: a folder swapped
// for a link while the tool walks never leads it outside, the levels come in the order of their
// paths, a link or a pipe named like a level is not read through, descriptors stay few for a wide
// tree, and --max-problems 0 prints every problem of a level with hundreds of thousands of them
// in memory that does not grow with their number.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(48 * 1024);

// A level the editor refuses on its only line: one error line names it.
const std::string Outside = "15 0 1 0\n";

std::size_t countLines(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

struct WalkCase {
  const char* name;
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  int status;
  std::string out;
};

// What check --quiet --format concise prints for a level holding `Outside`: its one line, which
// the editor refuses, and no empty-level for a level whose lines were not all read.
std::string outsideProblems(const std::string& file) {
  return file + ":1:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]\n";
}

// Makes the file and the folders it is in.
void place(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  writeBytes(file, bytes);
}

TEST_F(GridTool, FolderWalksListLevelsInPathOrderWithoutFollowingLinks) {
  const WalkCase cases[] = {
      {"paths in byte order, a file before the folder of the same name",
       [](const fs::path& w) {
         for (const char* name :
              {"levels/a.grid", "levels/a/x.grid", "levels/a-b.grid", "levels/a0.grid",
               "levels/b/c/d.grid", "levels/B.grid", "levels/a/y/z.grid", "levels/notes.txt"})
           place(w / name, Outside);
       },
       {"check", "--quiet", "--format", "concise", "levels"},
       1,
       outsideProblems("levels/B.grid") + outsideProblems("levels/a-b.grid") +
           outsideProblems("levels/a.grid") + outsideProblems("levels/a/x.grid") +
           outsideProblems("levels/a/y/z.grid") + outsideProblems("levels/a0.grid") +
           outsideProblems("levels/b/c/d.grid")},
      {"a link named like a level is not read through, a link to a folder not walked",
       [](const fs::path& w) {
         place(w / "elsewhere/far.grid", Outside);
         place(w / "levels/real.grid", Outside);
         fs::create_symlink("real.grid", w / "levels/near.grid");
         fs::create_symlink("../elsewhere", w / "levels/far");
       },
       {"check", "--quiet", "--format", "concise", "levels"},
       1,
       "levels/near.grid: error: cannot read the file: it is a symbolic link, which is not "
       "followed below a folder [cannot-open]\n" +
           outsideProblems("levels/real.grid")},
      {"a pipe named like a level is not waited on",
       [](const fs::path& w) {
         fs::create_directories(w / "levels");
         ASSERT_EQ(mkfifo((w / "levels/pipe.grid").c_str(), 0600), 0);
       },
       {"check", "--quiet", "--format", "concise", "levels"},
       1,
       "levels/pipe.grid: error: cannot read the file: it is not a regular file [cannot-open]\n"},
      {"a level named on the command line is still read through its link",
       [](const fs::path& w) {
         writeBytes(w / "real.grid", Outside);
         fs::create_symlink("real.grid", w / "named.grid");
       },
       {"check", "--quiet", "--format", "concise", "named.grid"},
       1,
       outsideProblems("named.grid")},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir folder;
    c.setup(folder.path());
    const Outcome result = runGridTool(folder.path(), c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(GridTool, AWideTreeIsWalkedWithFewDescriptors) {
  // 200 sibling folders, and one 20 deep: a walk that held a descriptor per folder would run out.
  constexpr int Siblings = 200;
  for (int i = 0; i < Siblings; ++i)
    place(work / ("levels/f" + std::to_string(i)) / "l.grid", Outside);
  std::string deep = "levels/deep";
  for (int i = 0; i < 20; ++i) deep += "/d";
  place(work / deep / "l.grid", Outside);
  const Outcome result = runProgram("prlimit",
                                    {"--nofile=40", QUELLON_GRID_EXE, "--data", QUELLON_RUNTIME_DIR,
                                     "check", "--quiet", "--format", "concise", "levels"},
                                    work.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(countLines(result.out), Siblings + 1u);
  EXPECT_EQ(result.out.find("cannot"), std::string::npos) << result.out.substr(0, 2000);
}

TEST(LevelWalk, ASubFolderSwappedForALinkLeadsNowhereOutside) {
  testfiles::TempDir folder;
  const fs::path w = folder.path();
  // Inside, levels without problems; outside, levels of the same names whose problems (row 99)
  // would show if the walk ever went there, and one more name.
  for (const char* name : {"a.grid", "b.grid", "c.grid"}) {
    place(w / "levels/sub" / name, "0 0 1 0\n");
    place(w / "outside" / name, "99 0 1 0\n");
  }
  place(w / "levels/top.grid", "0 0 1 0\n");
  place(w / "outside/secret.grid", "99 0 1 0\n");
  fs::create_directories(w / "spare");
  fs::create_directory_symlink(w / "outside", w / "spare/link");
  std::atomic<bool> stop{false};
  // Swaps the sub-folder with the link and back, as fast as renames go.
  std::thread swapper([&] {
    const std::string sub = (w / "levels/sub").string();
    const std::string folderAside = (w / "spare/folder").string();
    const std::string linkAside = (w / "spare/link").string();
    while (!stop) {
      std::rename(sub.c_str(), folderAside.c_str());
      std::rename(linkAside.c_str(), sub.c_str());
      std::rename(sub.c_str(), linkAside.c_str());
      std::rename(folderAside.c_str(), sub.c_str());
    }
  });
  int runs = 0;
  for (int i = 0; i < 60; ++i) {
    for (const char* command : {"check", "info"}) {
      SCOPED_TRACE(std::string(command) + " run " + std::to_string(i));
      const Outcome result = runGridTool(w, {command, "levels"});
      ++runs;
      EXPECT_LE(result.status, 2);
      const std::string all = result.out + result.err;
      EXPECT_EQ(all.find("secret"), std::string::npos) << all;
      EXPECT_EQ(all.find("row 99"), std::string::npos) << all;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(runs, 120);
}

struct BoundCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // Whether the problems go to standard output (else to standard error).
  bool onOutput;
  // The first and the last line of the stream the problems go to.
  std::string first;
  std::string last;
  std::size_t lines;
};

TEST_F(GridTool, EveryProblemOfAHugeLevelIsPrintedInBoundedMemory) {
  // 300,000 blank lines: as many unreadable-line errors, which kept all at once would take
  // about 70 MB.
  // Under the sanitizers, whose bookkeeping of the memory freed grows with the allocations, a
  // tenth as many.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t Blank = 30000;
#else
  constexpr std::size_t Blank = 300000;
#endif
  const std::string lastLine = std::to_string(Blank);
  file("blank.grid", std::string(Blank, '\n'));
  const std::string unreadable =
      ":1: error: the line is empty; a line holds row column category sub-category; remove it "
      "[unreadable-line]";
  const BoundCase cases[] = {
      {"check",
       {"--max-problems", "0", "check", "--quiet", "--format", "concise", "blank.grid"},
       1,
       true,
       "blank.grid:1" + unreadable,
       "blank.grid:" + lastLine + unreadable,
       Blank},
      {"check as JSON",
       {"--max-problems", "0", "check", "--quiet", "--format", "json", "blank.grid"},
       1,
       true,
       "[",
       "]",
       0},
      {"info",
       {"--max-problems", "0", "info", "blank.grid"},
       1,
       false,
       "blank.grid:1" + unreadable,
       "blank.grid:" + lastLine + unreadable,
       Blank},
      {"render",
       {"--max-problems", "0", "render", "blank.grid", "-o", "blank.png"},
       1,
       false,
       "blank.grid:1" + unreadable,
       "quellon-grid: error: the editor cannot open 'blank.grid'; no picture written",
       Blank + 1},
      {"show",
       {"--max-problems", "0", "show", "blank.grid"},
       0,
       true,
       "line 1: cannot be read: \"\"",
       "line " + lastLine + ": cannot be read: \"\"",
       Blank},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.output = work / "out.txt";
    // The run's peak counts the memory of the test as it was forked: what the previous case
    // freed goes back first.
    malloc_trim(0);
    const Outcome result = run(c.args, options);
    EXPECT_EQ(result.status, c.status) << result.err.substr(0, 2000);
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
    const std::string stream = c.onOutput ? readBytes(work / "out.txt") : result.err;
    ASSERT_FALSE(stream.empty());
    // A problem's quoted line and caret, which the text form adds, begin with the gutter (blanks
    // and the line number, then '|'): the lines and their count are those of the problems.
    std::string lines;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t end = stream.find('\n', at);
      const std::size_t gutter = stream.find_first_not_of(" 0123456789", at);
      if (gutter >= end || stream[gutter] != '|') lines.append(stream, at, end + 1 - at);
      at = end + 1;
    }
    EXPECT_EQ(lines.substr(0, lines.find('\n')), c.first);
    const std::size_t lastStart = lines.rfind('\n', lines.size() - 2);
    EXPECT_EQ(lines.substr(lastStart + 1, lines.size() - lastStart - 2), c.last);
    if (c.lines != 0) {
      EXPECT_EQ(countLines(lines), c.lines);
    } else {
      // Parsed whole, the document would take the test hundreds of megabytes: its elements are
      // counted, and its end parsed.
      std::size_t elements = 0;
      for (std::size_t at = stream.find("\n  {"); at != std::string::npos;
           at = stream.find("\n  {", at + 1))
        ++elements;
      EXPECT_EQ(elements, Blank);
      const std::size_t lastTwo = stream.rfind("\n  {", stream.rfind("\n  {") - 1);
      const nlohmann::json end = nlohmann::json::parse("[" + stream.substr(lastTwo));
      ASSERT_EQ(end.size(), 2u);
      EXPECT_EQ(end[0].at("line"), Blank - 1);
      EXPECT_EQ(end[1].at("line"), Blank);
    }
    EXPECT_FALSE(fs::exists(work / "blank.png"));
  }
  // Nor does the memory of this test count in the next ones run by this process.
  malloc_trim(0);
}

TEST_F(GridTool, ProblemsKeepTheirOrderButPastThousandsTheBricksComeLast) {
  // Each kind where the reading finds it and where the bricks' check does, on the same lines.
  file("mixed.grid", "0 0 99 0\n0 0 99 0\ngarbage\n1 1 0 0\n2 2 99 1 x\n");
  const std::string unknown =
      "error: category 99 does not exist; `quellon-grid bricks` lists the catalogue "
      "[unknown-brick]\n";
  const std::string mixed =
      "mixed.grid:2:1: warning: row 0, column 0 is also set on line 1; this later line wins "
      "[duplicate-cell]\nmixed.grid:2:5: " +
      unknown +
      "mixed.grid:3:1: error: a number was expected, found 'garbage' [unreadable-line]\n"
      "mixed.grid:4:5: warning: category 0 empties row 1, column 1; the editor writes no line for "
      "an empty cell [empty-cell-line]\n"
      "mixed.grid:5:10: warning: the editor ignores the text after the fourth number "
      "[ignored-text]\n"
      "mixed.grid:5:5: " +
      unknown;
  // An unknown brick on line 1, then thousands of unreadable lines.
  file("many.grid", "0 0 99 0\n" + std::string(5000, '\n'));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string first;
    std::string last;
  } cases[] = {
      {"thousands of problems, the first ones by line",
       {"check", "many.grid"},
       "many.grid:1:5: " + unknown,
       "many.grid: note: 4951 more problems not shown (--max-problems)\n"},
      {"thousands of problems, all of them: the brick's after the lines'",
       {"--max-problems", "0", "check", "many.grid"},
       "many.grid:2:1: error: the line is empty; a line holds row column category sub-category; "
       "remove it [unreadable-line]\n",
       "many.grid:1:5: " + unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end() - 1, {"--quiet", "--format", "concise"});
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 1) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.first);
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), c.last);
  }
  // A level with few problems keeps the order whatever the limit.
  for (const char* limit : {"0", "50"})
    EXPECT_EQ(
        run({"--max-problems", limit, "check", "--quiet", "--format", "concise", "mixed.grid"}).out,
        mixed)
        << limit;
}

}  // namespace
