// quellon-grid fed the inputs an untrusted checkout or an unlucky machine gives it: huge and
// endless files, forged names, outputs that are its own inputs, full disks. Each ends with one
// clear message and the status for trouble, in bounded memory and time, and leaves alone every
// file the user did not ask to change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// Memory the tool may take whatever its input: it reads levels in pieces.
constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(48 * 1024);
// Output the tool may print for any of these inputs: a problem limit of 50 lines per level.
constexpr std::size_t OutputBound = 64 * 1024;

// Whole copies of `line` until there are at least `bytes` bytes, so the text never ends in the
// middle of a line and may run over by up to one line less a byte, which the reserve allows for.
// For example, 70 MiB of the 8-byte "0 0 1 0\n" is 9175040 copies. `line` must not be empty, or
// the loop never ends.
std::string repeated(const std::string& line, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

// An empty `part` turns the check around: the stream must then be empty. Failure messages show at
// most 2000 characters, so a flood of output does not flood the test log as well.
void expectHolds(const std::string& stream, const std::string& part, const char* name) {
  if (part.empty()) {
    EXPECT_EQ(stream.substr(0, 2000), "") << name << " is not empty";
  } else {
    EXPECT_NE(stream.find(part), std::string::npos) << name << ": " << stream.substr(0, 2000);
  }
}

// One hostile situation and how the run must end. The loop below calls setup, records the files in
// `unchanged`, runs the tool once, and then checks everything against the row.
struct HostileCase {
  const char* name;
  // Makes the files in the working folder.
  std::function<void(const fs::path&)> setup;
  // File names are relative to the row's own folder, which is the working directory of the run.
  std::vector<std::string> args;
  // 1 when the level itself has errors, 2 when the tool cannot write or refuses its output.
  int status;
  // Present in the output, or in the error output; an empty expectation means that the stream
  // is empty.
  std::string outHas;
  // Checked as a fragment, so a row can give only the part of a message that matters to it.
  std::string errHas;
  // Files (relative to the working folder) that must keep their bytes.
  std::vector<std::string> unchanged;
  // The order is input, output, file-size limit. An empty output means that it is caught, so
  // {"/dev/null", "", 1000} changes the limit alone.
  RunOptions options = {};
};

// All rows share the limits on memory and output, whatever their status. The run's default timeout
// of 60 seconds turns a hang into a wrong status.
TEST_F(GridTool, HostileInputsEndWithOneMessageInBoundedMemory) {
  // The limit is 64 MiB: 64 * 1024 * 1024 = 67108864 bytes.
  const std::string tooLarge =
      ": error: the file is larger than this tool reads (more than 67108864 bytes); it stopped "
      "reading there [too-large]\n";
  const HostileCase cases[] = {
      {"a 1 TB sparse level",
       [](const fs::path& w) {
         // resize_file needs a file that exists, so an empty one is made first.
         writeBytes(w / "huge.grid", "");
         // 2 to the power 40 bytes, with no data written: on a file system with sparse files it
         // takes almost no space. The ull suffix is needed because an int is too narrow for this
         // shift.
         fs::resize_file(w / "huge.grid", 1ull << 40);
       },
       {"check", "--quiet", "huge.grid"},
       1,
       "huge.grid" + tooLarge,
       "",
       {}},
      {"a 1 TB sparse level shown for git",
       [](const fs::path& w) {
         // show states the limit inside its normal output and ends with 0, where check calls the
         // same file an error and ends with 1.
         writeBytes(w / "huge.grid", "");
         fs::resize_file(w / "huge.grid", 1ull << 40);
       },
       {"show", "huge.grid"},
       0,
       "the file is larger than this tool reads; the rest is not shown\n",
       "",
       {}},
      {"a 1 TB sparse level drawn",
       [](const fs::path& w) {
         writeBytes(w / "huge.grid", "");
         fs::resize_file(w / "huge.grid", 1ull << 40);
       },
       {"render", "huge.grid", "-o", "huge.png"},
       1,
       "",
       "huge.grid" + tooLarge +
           "quellon-grid: error: 'huge.grid' is larger than this tool reads; no picture written\n",
       {}},
      {"a 1 TB sparse level described",
       [](const fs::path& w) {
         writeBytes(w / "huge.grid", "");
         fs::resize_file(w / "huge.grid", 1ull << 40);
       },
       {"info", "huge.grid"},
       1,
       "",
       "huge.grid" + tooLarge,
       {}},
      {"a million blank lines",
       [](const fs::path& w) { writeBytes(w / "blank.grid", std::string(1000000, '\n')); },
       {"check", "--quiet", "blank.grid"},
       1,
       "blank.grid:50:1: error: the line is empty",
       "",
       {}},
      {"a million blank lines, the rest counted",
       [](const fs::path& w) { writeBytes(w / "blank.grid", std::string(1000000, '\n')); },
       {"check", "--quiet", "--max-problems", "3", "blank.grid"},
       1,
       "blank.grid: note: 999997 more problems not shown (--max-problems)\n",
       "",
       {}},
      {"70 MB of one brick written again and again",
       [](const fs::path& w) { writeBytes(w / "again.grid", repeated("0 0 1 0\n", 70u << 20)); },
       {"check", "--quiet", "again.grid"},
       1,
       "again.grid" + tooLarge,
       "",
       {}},
      {"a name that forges a diagnostic line",
       [](const fs::path& w) {
         // The name holds a line feed followed by text that looks like a compiler's message. The
         // tool must print it quoted with the line feed as \n, so that the whole report remains
         // one line.
         writeBytes(w / "x.grid\nmain.cpp:42: error: forged [outside-grid]", "15 0 1 0\n");
       },
       {"check", "--quiet", "x.grid\nmain.cpp:42: error: forged [outside-grid]"},
       1,
       "\"x.grid\\nmain.cpp:42: error: forged [outside-grid]\":1:1: error: row 15 is outside the "
       "grid (rows 0 to 14) [outside-grid]\n",
       "",
       {}},
      {"a name that displays reversed",
       [](const fs::path& w) { writeBytes(w / "exe.\u202egnp.grid", "15 0 1 0\n"); },
       {"check", "--quiet", "exe.\u202egnp.grid"},
       1,
       "\"exe.\\342\\200\\256gnp.grid\":1:1: error:",
       "",
       {}},
      {"a name with a line separator and a zero-width space, as JSON",
       [](const fs::path& w) { writeBytes(w / "a\u2028b\u200b.grid", "15 0 1 0\n"); },
       {"check", "--quiet", "--format", "json", "a\u2028b\u200b.grid"},
       1,
       // A name that is UTF-8 goes into JSON as it is: JSON itself keeps it one line.
       "\"file\": \"a\u2028b\u200b.grid\"",
       "",
       {}},
      {"a name with a terminal escape and bytes that are not UTF-8",
       [](const fs::path& w) { writeBytes(w / "\x1b[2J\xff.grid", "15 0 1 0\n"); },
       {"check", "--quiet", "\x1b[2J\xff.grid"},
       1,
       "\"\\033[2J\\377.grid\":1:1: error:",
       "",
       {}},
      {"render onto its own level",
       [](const fs::path& w) { writeBytes(w / "in.grid", "0 0 1 0\n"); },
       {"render", "in.grid", "-o", "in.grid"},
       2,
       "",
       "quellon-grid: error: the output 'in.grid' is the level 'in.grid'; give another file\n",
       {"in.grid"}},
      {"render onto another name of its level",
       [](const fs::path& w) {
         writeBytes(w / "in.grid", "0 0 1 0\n");
         // Both names lead to the same file, so comparing the paths as text would not notice that
         // the picture would overwrite the level.
         fs::create_hard_link(w / "in.grid", w / "picture.png");
       },
       {"render", "in.grid", "-o", "picture.png"},
       2,
       "",
       "is the level 'in.grid'",
       {"in.grid", "picture.png"}},
      {"a thumbnail onto its own level",
       [](const fs::path& w) { writeBytes(w / "in.grid", "0 0 1 0\n"); },
       {"thumbnail", "-s", "128", "in.grid", "in.grid"},
       2,
       "",
       "quellon-grid: error: the output 'in.grid' is the level 'in.grid'; give another file\n",
       {"in.grid"}},
      {"a gallery page onto one of its levels",
       [](const fs::path& w) {
         // Here the level is not named as an input: gallery gets the folder, and the output must
         // be compared with the levels found in it.
         fs::create_directory(w / "levels");
         writeBytes(w / "levels/a.grid", "0 0 1 0\n");
       },
       {"gallery", "levels", "-o", "levels/a.grid"},
       2,
       "",
       "is the level 'levels/a.grid'",
       {"levels/a.grid"}},
      {"diff's picture onto the old level",
       [](const fs::path& w) {
         writeBytes(w / "old.grid", "0 0 1 0\n");
         // The levels differ, so there is a change to draw, and the old one must still survive as
         // the named output.
         writeBytes(w / "new.grid", "0 0 1 1\n");
       },
       {"diff", "old.grid", "new.grid", "-o", "old.grid"},
       2,
       "",
       "the output 'old.grid' is the level 'old.grid'",
       {"old.grid", "new.grid"}},
      {"a level shown to a full disk",
       [](const fs::path& w) { writeBytes(w / "a.grid", "0 0 1 0\n"); },
       {"show", "a.grid"},
       2,
       "",
       "quellon-grid: error: cannot write to standard output\n",
       {"a.grid"},
       {"/dev/null", "/dev/full"}},
      {"a named pipe as the picture",
       [](const fs::path& w) {
         writeBytes(w / "a.grid", "0 0 1 0\n");
         // An ASSERT is allowed here because the lambda returns void. A failure leaves only the
         // lambda, and the row goes on to its checks.
         ASSERT_EQ(mkfifo((w / "pipe.png").c_str(), 0600), 0);
       },
       {"render", "a.grid", "-o", "pipe.png"},
       2,
       "",
       "quellon-grid: error: cannot write 'pipe.png': it is not a regular file\n",
       {"a.grid"}},
      {"a picture replaced under a file-size limit",
       [](const fs::path& w) {
         writeBytes(w / "a.grid", "0 0 1 0\n5 5 8 3\n");
         // The picture needs more than the 1000 bytes allowed, so the write fails partway. The old
         // bytes must still be there, which rules out emptying the file before the new picture is
         // complete. Status 2 also shows that the tool outlives the signal a file-size limit
         // raises, which by default kills the process.
         writeBytes(w / "out.png", "the previous picture");
       },
       {"render", "a.grid", "-o", "out.png"},
       2,
       "",
       "quellon-grid: error: cannot write 'out.png': File too large\n",
       {"a.grid", "out.png"},
       {"/dev/null", "", 1000}},
      {"a level tidied under a file-size limit",
       [](const fs::path& w) {
         // Every cell, bottom row first: about 2.7 KB to write again in row order.
         std::string level;
         // 15 rows of 20 columns give 300 lines, well over the limit of 1000 bytes. The limit is
         // set in the child only, so this setup can still write the file.
         for (int row = 14; row >= 0; --row)
           for (int column = 19; column >= 0; --column)
             level += std::to_string(row) + " " + std::to_string(column) + " 1 0\n";
         writeBytes(w / "castle.grid", level);
       },
       {"fmt", "castle.grid"},
       2,
       "",
       "castle.grid: error: cannot rewrite it: Error couldn't write 'castle.grid' file grid "
       "date with width: ",
       {"castle.grid"},
       {"/dev/null", "", 1000}},
      {"a user's file named like a temporary of the level",
       [](const fs::path& w) {
         // Out of order on purpose: a level already in form would not be rewritten, and no
         // temporary file would come into play.
         writeBytes(w / "castle.grid", "3 3 1 0\n0 0 1 0\n");
         writeBytes(w / ".castle.grid.tmp-backup01", "backup\n");
         writeBytes(w / ".castle.grid.tmp-abcdefgh", "another\n");
       },
       {"fmt", "castle.grid"},
       0,
       "",
       "",
       {".castle.grid.tmp-backup01", ".castle.grid.tmp-abcdefgh"}},
      {"a level checked to a full disk",
       [](const fs::path& w) { writeBytes(w / "a.grid", "15 0 1 0\n"); },
       {"check", "a.grid"},
       2,
       "",
       "quellon-grid: error: cannot write to standard output\n",
       {"a.grid"},
       {"/dev/null", "/dev/full"}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each row instead of the fixture's `work`, so that no row sees files or pipes
    // left by another.
    testfiles::TempDir folder;
    c.setup(folder.path());
    std::map<std::string, std::string> before;
    // Read after setup and before the run; a name listed here must be a file that setup has made.
    for (const std::string& name : c.unchanged) before[name] = readBytes(folder / name);
    const Outcome result = runGridTool(folder.path(), c.args, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    // When a row sends the output to /dev/full, nothing is caught and `out` is empty, which is
    // what these rows expect.
    expectHolds(result.out, c.outHas, "standard output");
    expectHolds(result.err, c.errHas, "standard error");
    EXPECT_LT(result.out.size() + result.err.size(), OutputBound);
    // In a plain build the bound is 48 MiB, less than the 64 MiB the tool reads of a level, so
    // keeping all it has read in memory would fail here.
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
    for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(folder / name), bytes) << name;
  }
}

// Problems beyond the limit must be counted in an entry of the array, not in a line of text after
// it, or the output would no longer parse.
TEST_F(GridTool, ManyProblemsStayOneJsonDocument) {
  file("blank.grid", std::string(100000, '\n'));
  file("clean.grid", "0 0 1 0\n");
  // clean.grid adds no entry, so all those counted below belong to blank.grid.
  const Outcome result = run({"check", "--format", "json", "blank.grid", "clean.grid"});
  EXPECT_EQ(result.status, 1);
  const nlohmann::json problems = nlohmann::json::parse(result.out);
  // The first 50 lines, the problem of the whole file, and how many more there were.
  ASSERT_EQ(problems.size(), 52u);
  EXPECT_EQ(problems[49].at("line"), 50);
  EXPECT_EQ(problems[50].at("code"), "empty-level");
  EXPECT_EQ(problems[51].at("code"), "more-problems");
  // 100000 blank lines less the 50 shown; the empty-level problem is listed and so is not part of
  // this count.
  EXPECT_EQ(problems[51].at("message"), "99950 more problems not shown");
}

}  // namespace
