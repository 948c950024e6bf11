// fmt --diff and fmt --check as a level designer meets them: the diff is one GNU patch applies
// to give exactly what fmt writes, with the hunks diff -u prints, and every file fmt will not
// rewrite is named with the reason and what to do about it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// Everything from the first hunk on: a diff without its two header lines.
std::string hunks(const std::string& diff) {
  const std::size_t at = diff.find("\n@@ ");
  return at == std::string::npos ? diff : diff.substr(at + 1);
}

// Every cell of row 0 in order, `changed` lines written another way than the save writes them.
std::string rowZero(const std::vector<int>& changed) {
  std::string level;
  for (int column = 0; column < 20; ++column) {
    const bool change = std::find(changed.begin(), changed.end(), column) != changed.end();
    level += "0 " + std::to_string(column) + (change ? "  1 0\n" : " 1 0\n");
  }
  return level;
}

struct DiffCase {
  const char* what;
  std::string name;
  std::string bytes;
  // The diff's header lines for the file and its hunks; both empty for a file in the saved form.
  std::string headers;
  std::string hunks;
};

TEST_F(GridTool, FmtDiffIsWhatPatchTurnsIntoFmtsOutput) {
  const std::vector<DiffCase> cases = {
      {"lines out of order", "a.grid", "3 3 1 0\n0 0 1 1\n",
       "--- levels/a.grid\n+++ levels/a.grid\n", "@@ -1,2 +1,2 @@\n-3 3 1 0\n 0 0 1 1\n+3 3 1 0\n"},
      {"a later line for the same cell", "a.grid", "0 0 1 0\n0 1 1 0\n0 0 1 2\n",
       "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,3 +1,2 @@\n-0 0 1 0\n-0 1 1 0\n 0 0 1 2\n+0 1 1 0\n"},
      {"a line of category 0", "a.grid", "0 0 1 0\n4 4 0 0\n0 1 1 0\n",
       "--- levels/a.grid\n+++ levels/a.grid\n", "@@ -1,3 +1,2 @@\n 0 0 1 0\n-4 4 0 0\n 0 1 1 0\n"},
      {"only lines of category 0", "a.grid", "4 4 0 0\n", "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1 +0,0 @@\n-4 4 0 0\n"},
      {"CRLF line ends", "a.grid", "0 0 1 0\r\n0 1 1 0\r\n",
       "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,2 +1,2 @@\n-0 0 1 0\r\n-0 1 1 0\r\n+0 0 1 0\n+0 1 1 0\n"},
      {"no line feed after the last line", "a.grid", "0 0 1 0\n0 1 1 0",
       "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,2 +1,2 @@\n 0 0 1 0\n-0 1 1 0\n\\ No newline at end of file\n+0 1 1 0\n"},
      {"already in the saved form", "a.grid", "0 0 1 0\n0 1 1 0\n", "", ""},
      {"an empty file", "a.grid", "", "", ""},
      {"changes far apart", "a.grid", rowZero({0, 19}), "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,4 +1,4 @@\n-0 0  1 0\n+0 0 1 0\n 0 1 1 0\n 0 2 1 0\n 0 3 1 0\n"
       "@@ -17,4 +17,4 @@\n 0 16 1 0\n 0 17 1 0\n 0 18 1 0\n-0 19  1 0\n+0 19 1 0\n"},
      {"changes 6 lines apart share a hunk", "a.grid", rowZero({0, 7}),
       "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,11 +1,11 @@\n-0 0  1 0\n+0 0 1 0\n 0 1 1 0\n 0 2 1 0\n 0 3 1 0\n 0 4 1 0\n"
       " 0 5 1 0\n 0 6 1 0\n-0 7  1 0\n+0 7 1 0\n 0 8 1 0\n 0 9 1 0\n 0 10 1 0\n"},
      {"changes 7 lines apart do not", "a.grid", rowZero({0, 8}),
       "--- levels/a.grid\n+++ levels/a.grid\n",
       "@@ -1,4 +1,4 @@\n-0 0  1 0\n+0 0 1 0\n 0 1 1 0\n 0 2 1 0\n 0 3 1 0\n"
       "@@ -6,7 +6,7 @@\n 0 5 1 0\n 0 6 1 0\n 0 7 1 0\n-0 8  1 0\n+0 8 1 0\n 0 9 1 0\n"
       " 0 10 1 0\n 0 11 1 0\n"},
      // diff and git put a tab after a name with a space, for patch to read the whole name.
      {"a name with a space", "my level.grid", "3 3 1 0\n0 0 1 1\n",
       "--- levels/my level.grid\t\n+++ levels/my level.grid\t\n",
       "@@ -1,2 +1,2 @@\n-3 3 1 0\n 0 0 1 1\n+3 3 1 0\n"},
      // Quoted as messages quote it, which patch reads back.
      {"a name with a line feed", "new\nline.grid", "3 3 1 0\n0 0 1 1\n",
       "--- \"levels/new\\nline.grid\"\n+++ \"levels/new\\nline.grid\"\n",
       "@@ -1,2 +1,2 @@\n-3 3 1 0\n 0 0 1 1\n+3 3 1 0\n"},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::TempDir folder;
    const fs::path level = folder / "levels" / c.name;
    fs::create_directories(folder / "levels");
    writeBytes(level, c.bytes);

    const Outcome diff = runGridTool(folder.path(), {"fmt", "--diff", "levels/" + c.name});
    EXPECT_EQ(diff.status, c.hunks.empty() ? 0 : 1);
    EXPECT_EQ(diff.err, "");
    EXPECT_EQ(diff.out, c.headers + c.hunks);
    EXPECT_EQ(readBytes(level), c.bytes) << "--diff wrote the file";
    if (c.hunks.empty()) continue;

    // The diff applied by GNU patch to a copy, by the names in its headers.
    fs::create_directories(folder / "copy" / "levels");
    writeBytes(folder / "copy" / "levels" / c.name, c.bytes);
    writeBytes(folder / "original", c.bytes);
    writeBytes(folder / "fmt.diff", diff.out);
    const Outcome patch =
        runProgram("patch", {"--batch", "-p0", "-d", "copy", "-i", (folder / "fmt.diff").string()},
                   folder.path());
    EXPECT_EQ(patch.status, 0) << patch.out << patch.err;

    ASSERT_TRUE(quietSuccess(runGridTool(folder.path(), {"fmt", "levels/" + c.name})));
    EXPECT_EQ(readBytes(folder / "copy" / "levels" / c.name), readBytes(level));
    // The hunks diff -u prints from the original to what fmt wrote.
    const Outcome reference = runProgram(
        "diff", {"-u", "original", (fs::path("levels") / c.name).string()}, folder.path());
    EXPECT_EQ(reference.status, 1);
    EXPECT_EQ(hunks(diff.out), hunks(reference.out));
  }
}

TEST_F(GridTool, FmtDiffOfSeveralFilesIsOnePatch) {
  fs::create_directories(work / "levels" / "deep");
  const std::vector<std::string> names = {"levels/a.grid", "levels/deep/b.grid",
                                          "levels/tidy.grid"};
  const std::vector<std::string> bytes = {"3 3 1 0\n0 0 1 1\n", "0 0 1 0\r\n", "0 0 1 0\n"};
  fs::create_directories(work / "copy" / "levels" / "deep");
  for (std::size_t i = 0; i < names.size(); ++i) {
    file(names[i], bytes[i]);
    file("copy/" + names[i], bytes[i]);
  }
  const Outcome diff = run({"fmt", "--diff", "levels"});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  file("fmt.diff", diff.out);
  const Outcome patch =
      runProgram("patch", {"--batch", "-p0", "-d", "copy", "-i", "../fmt.diff"}, work.path());
  EXPECT_EQ(patch.status, 0) << patch.out << patch.err;
  ASSERT_TRUE(quietSuccess(run({"fmt", "levels"})));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBytes(work / "copy" / name), readBytes(work / name));
  }
}

TEST_F(GridTool, FmtDiffIsColouredOnlyWhenColourIsOn) {
  file("a.grid", "3 3 1 0\n0 0 1 1\n0 1 1 0");
  const std::string plain =
      "--- a.grid\n+++ a.grid\n@@ -1,3 +1,3 @@\n-3 3 1 0\n 0 0 1 1\n-0 1 1 0\n"
      "\\ No newline at end of file\n+0 1 1 0\n+3 3 1 0\n";
  const std::string coloured =
      "\033[1m--- a.grid\033[m\n\033[1m+++ a.grid\033[m\n\033[36m@@ -1,3 +1,3 @@\033[m\n"
      "\033[31m-3 3 1 0\033[m\n 0 0 1 1\n\033[31m-0 1 1 0\033[m\n"
      "\\ No newline at end of file\n\033[32m+0 1 1 0\033[m\n\033[32m+3 3 1 0\033[m\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"fmt", "--diff", "a.grid"}, plain},
      {{"--color", "never", "fmt", "--diff", "a.grid"}, plain},
      {{"--color", "always", "fmt", "--diff", "a.grid"}, coloured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome result = run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
  }
}

struct ReasonCase {
  const char* what;
  std::string name;
  std::string bytes;
  // What --check prints for the file on standard output.
  std::string listed;
  // The last line of standard error, the same for fmt, --check and --diff, for a file fmt will
  // not rewrite.
  std::string refusal;
  // A command that makes the file one fmt rewrites, as the refusal suggests it.
  std::vector<std::string> fix = {};
};

TEST_F(GridTool, FmtNamesTheReasonForEachFileItDoesNotLeaveInForm) {
  const std::vector<ReasonCase> cases = {
      {"in the saved form", "l.grid", "0 0 1 0\n", "", ""},
      {"not in the saved form", "l.grid", "3 3 1 0\n0 0 1 0\n", "l.grid: not in the saved form\n",
       ""},
      {"errors", "l.grid", "0 0 1 0\n0 1 9 0\n", "",
       "l.grid: error: has errors: not rewritten; run quellon-grid check l.grid and fix them "
       "first"},
      {"text after the fourth number",
       "l.grid",
       "0 0 1 0 keep this note\n",
       "",
       "l.grid: error: has text the editor ignores: not rewritten; run quellon-grid check l.grid "
       "and remove what follows the fourth number on the lines it names",
       {"sed", "-i", "s/ keep this note//", "l.grid"}},
      {"line ends that are CR only",
       "l.grid",
       "3 3 1 0\r0 0 1 0\r",
       "",
       "l.grid: error: has text the editor ignores: not rewritten; its line ends are CR only: "
       "make them line feeds first, for example with sed -i 's/\\r/\\n/g' l.grid",
       {"sed", "-i", "s/\\r/\\n/g", "l.grid"}},
      // The suggested command names the file as a shell reads it back.
      {"errors in a file whose name needs quotes", "it's mine.grid", "0 0 1 0\n0 1 9 0\n", "",
       "it's mine.grid: error: has errors: not rewritten; run quellon-grid check 'it'\\''s "
       "mine.grid' and fix them first"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::TempDir folder;
    const fs::path level = folder / c.name;
    writeBytes(level, c.bytes);
    const bool refused = !c.refusal.empty();
    const bool inForm = !refused && c.listed.empty();
    const struct {
      const char* mode;
      int status;
    } modes[] = {
        {"--check", inForm ? 0 : 1},
        {"--diff", inForm ? 0 : 1},
        // Plain fmt last: it rewrites the file.
        {nullptr, refused ? 1 : 0},
    };
    for (const auto& mode : modes) {
      SCOPED_TRACE(mode.mode ? mode.mode : "fmt");
      std::vector<std::string> args = {"fmt", c.name};
      if (mode.mode) args.insert(args.begin() + 1, mode.mode);
      const Outcome result = runGridTool(folder.path(), args);
      EXPECT_EQ(result.status, mode.status);
      if (refused) {
        const std::string tail = c.refusal + "\n";
        ASSERT_GE(result.err.size(), tail.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readBytes(level), c.bytes);
      } else {
        EXPECT_EQ(result.err, "");
      }
      if (mode.mode && std::string(mode.mode) == "--check") {
        EXPECT_EQ(result.out, c.listed);
      }
    }
    if (c.fix.empty()) continue;
    EXPECT_TRUE(
        quietSuccess(runProgram(c.fix.front(), {c.fix.begin() + 1, c.fix.end()}, folder.path())));
    EXPECT_TRUE(quietSuccess(runGridTool(folder.path(), {"fmt", c.name})));
  }
}

TEST_F(GridTool, FmtPrintsOnlyTheProblemsThatKeepItFromRewriting) {
  const std::string unknownBrick =
      "l.grid:3:5: error: category 9 does not exist; `quellon-grid bricks` lists the catalogue "
      "[unknown-brick]\n    3 | 0 1 9 0\n      |     ^~~\n";
  const std::string hasErrors =
      "l.grid: error: has errors: not rewritten; run quellon-grid check l.grid and fix them "
      "first\n";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> limit;
    std::string err;
  } cases[] = {
      // The ignored text is found first, but a rewrite waits on the error.
      {"errors after text the editor ignores",
       "0 0 1 0 note\n0 0 1 0\n0 1 9 0\n",
       {},
       unknownBrick + hasErrors},
      {"text the editor ignores, and another warning",
       "0 0 1 0 note\n0 0 1 0\n",
       {},
       "l.grid:1:9: warning: the editor ignores the text after the fourth number "
       "[ignored-text]\n    1 | 0 0 1 0 note\n      |         ^~~~\n"
       "l.grid: error: has text the editor ignores: not rewritten; run quellon-grid check l.grid "
       "and remove what follows the fourth number on the lines it names\n"},
      // The limit counts the problems check would print, the warning first.
      {"an error past the limit",
       "0 0 1 0\n0 0 1 0\n0 1 9 0\n",
       {"--max-problems", "1"},
       "l.grid: note: 1 more problem not shown (--max-problems)\n" + hasErrors},
      {"an error within it",
       "0 0 1 0\n0 0 1 0\n0 1 9 0\n",
       {"--max-problems", "2"},
       unknownBrick + hasErrors},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file("l.grid", c.bytes);
    for (const char* mode : {"--check", "--diff"}) {
      SCOPED_TRACE(mode);
      std::vector<std::string> args = c.limit;
      args.insert(args.end(), {"fmt", mode, "l.grid"});
      const Outcome result = run(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.err);
    }
  }
}

TEST_F(GridTool, FmtDiffReadsStandardInput) {
  const struct {
    const char* what;
    std::string input;
    int status;
    std::string out;
    std::string errTail;
  } cases[] = {
      {"a level to tidy", "3 3 1 0\n0 0 1 1\n", 1,
       "--- <stdin>\n+++ <stdin>\n@@ -1,2 +1,2 @@\n-3 3 1 0\n 0 0 1 1\n+3 3 1 0\n", ""},
      {"a tidy level", "0 0 1 1\n3 3 1 0\n", 0, "", ""},
      {"line ends that are CR only", "3 3 1 0\r0 0 1 1\r", 1, "",
       "<stdin>: error: has text the editor ignores: not rewritten; its line ends are CR only: "
       "make them line feeds first, for example with sed 's/\\r/\\n/g'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file("input", c.input);
    RunOptions options;
    options.input = work / "input";
    const Outcome result = run({"fmt", "--diff", "-"}, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    if (c.errTail.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      ASSERT_GE(result.err.size(), c.errTail.size()) << result.err;
      EXPECT_EQ(result.err.substr(result.err.size() - c.errTail.size()), c.errTail);
    }
  }
}

// Writes `line` over and over up to `bytes`, without holding the file in memory.
void writeRepeated(const fs::path& path, const std::string& line, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
  ASSERT_TRUE(out.flush());
}

TEST_F(GridTool, FmtDiffOfALongFileStaysInBoundedMemory) {
  // The tool reads levels in pieces and keeps only the first bytes of a file for its diff.
  constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(48 * 1024);
  const struct {
    const char* what;
    std::string line;
    std::size_t bytes;
    std::string errHead;
  } cases[] = {
      // A script that wrote one cell again and again: no error, but no diff worth reading.
      {"the largest level the tool reads, all repeats", "0 0 1 0\n", std::size_t{64} << 20,
       "long.grid: not in the saved form; too long to show as a diff (over 16384 bytes)\n"},
      {"junk as large as the tool reads", "junk\n", std::size_t{64} << 20, "long.grid:1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeRepeated(work / "long.grid", c.line, c.bytes);
    malloc_trim(0);
    const Outcome result = run({"fmt", "--diff", "long.grid"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.errHead.size()), c.errHead);
    EXPECT_LT(result.err.size(), 64u * 1024);
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
  }
}

}  // namespace
