// quellon-grid fed the inputs an untrusted checkout or an unlucky machine gives it: huge and
// endless files, forged names, outputs that are its own inputs, full disks. Each ends with one
// clear message and the status for trouble, in bounded memory and time, and leaves alone every
// file the user did not ask to change.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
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

TEST_F(GridTool, HostileInputsEndWithOneMessageInBoundedMemory) {
  const std::string tooLarge =
      ": error: the file is larger than this tool reads (more than 67108864 bytes); it stopped "
      "reading there [too-large]\n";
  const HostileCase cases[] = {
      {"a 1 TB sparse level",
       [](const fs::path& w) {
         writeBytes(w / "huge.grid", "");
         fs::resize_file(w / "huge.grid", 1ull << 40);
       },
       {"check", "--quiet", "huge.grid"},
       1,
       "huge.grid" + tooLarge,
       "",
       {}},
      {"a 1 TB sparse level shown for git",
       [](const fs::path& w) {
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
       // Escaped as JSON escapes a character (\uXXXX), which a program reads back as the
       // name: a terminal shows no line break and no hidden character.
       "\"file\": \"a\\u2028b\\u200b.grid\"",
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
    testfiles::TempDir folder;
    c.setup(folder.path());
    std::map<std::string, std::string> before;
    for (const std::string& name : c.unchanged) before[name] = readBytes(folder / name);
    const Outcome result = runGridTool(folder.path(), c.args, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    expectHolds(result.out, c.outHas, "standard output");
    expectHolds(result.err, c.errHas, "standard error");
    EXPECT_LT(result.out.size() + result.err.size(), OutputBound);
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
    for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(folder / name), bytes) << name;
  }
}

// A level of nothing but unreadable lines, "x" on each: as many problems as there are lines.
// Under the sanitizers, which print each problem twenty times slower and whose own bookkeeping
// of the memory freed grows with the allocations up to hundreds of megabytes, a 32nd as large.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t BadBytes = std::size_t{512} << 10;
#else
constexpr std::size_t BadBytes = std::size_t{16} << 20;
#endif
constexpr std::size_t BadLines = BadBytes / 2;
// As large a level of one brick written again and again with a note after it: every line an
// ignored-text warning (which fmt prints) and a duplicate-cell warning (which it does not).
constexpr const char* NotedLine = "0 0 1 0 note\n";
constexpr std::size_t NotedLines = BadBytes / 13;
// What is kept of each stream of a run that prints millions of problems.
constexpr std::size_t TailBytes = 16384;

// Runs quellon-grid in `cwd` with the build's runtime tree through bash, as a pipeline runs it:
// its output and error output go through tail -c, so that only their last TailBytes come back,
// and the test never holds the gigabytes a run printing every problem of a huge level prints.
// The peak memory is the largest of the shell's, the tool's and tail's.
Outcome runKeepingTails(const fs::path& cwd, const std::vector<std::string>& args) {
  testfiles::TempDir io;
  const std::string tail = "tail -c " + std::to_string(TailBytes);
  // A run that hangs is ended well before the test's own alarm ends the shell.
  const std::string script =
      "io=$1; shift; { { timeout 300 \"$@\" 2>&1 >&3 3>&-; echo $? >\"$io/status\"; } | " + tail +
      " >\"$io/err\"; } 3>&1 | " + tail + " >\"$io/out\"; exit \"$(cat \"$io/status\")\"";
  std::vector<std::string> shellArgs = {
      "-c", script, "bash", io.path().string(), QUELLON_GRID_EXE, "--data", QUELLON_RUNTIME_DIR};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  RunOptions options;
  options.timeoutSeconds = 600;
  Outcome result = runProgram("bash", shellArgs, cwd, {}, options);
  EXPECT_EQ(result.out + result.err, "") << "the shell itself printed";
  result.out = readBytes(io / "out");
  result.err = readBytes(io / "err");
  return result;
}

struct EveryProblemCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // How the output and the error output end; an empty expectation means that the stream is
  // empty.
  std::string outEnd;
  std::string errEnd;
  // A file the command writes, the most bytes it may hold and what it holds.
  std::string written = {};
  std::uintmax_t writtenBound = 0;
  std::string writtenHas = {};
};

void PrintTo(const EveryProblemCase& c, std::ostream* out) {
  *out << c.name;
}

// Writes `line` again and again up to `bytes` (a whole number of lines), a piece at a time.
void writeRepeatedLine(const fs::path& path, const std::string& line, std::size_t bytes) {
  const std::string piece = repeated(line, std::size_t{1} << 20);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t written = 0; written < bytes;) {
    const std::size_t size = std::min(piece.size(), bytes - written);
    out.write(piece.data(), static_cast<std::streamsize>(size));
    written += size;
  }
  ASSERT_TRUE(out.flush());
}

std::string lastLines(const std::string& text, std::size_t count) {
  std::size_t at = text.size();
  for (std::size_t i = 0; i <= count && at != std::string::npos && at != 0; ++i)
    at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Each command that reads levels, told to keep every problem (--max-problems 0) of a level that
// has millions of them: each is printed as it is found, or only counted, never all kept.
class EveryProblem : public GridTool, public testing::WithParamInterface<EveryProblemCase> {};

TEST_P(EveryProblem, StaysInBoundedMemory) {
  const EveryProblemCase& c = GetParam();
  const auto given = [&c](const char* name) {
    return std::find(c.args.begin(), c.args.end(), name) != c.args.end();
  };
  // Only the levels the command reads: some are as large as the tool reads.
  if (given("bad.grid")) writeRepeatedLine(work / "bad.grid", "x\n", BadBytes);
  if (given("good.grid")) file("good.grid", "0 0 1 0\n");
  if (given("noted.grid")) writeRepeatedLine(work / "noted.grid", NotedLine, NotedLines * 13);
  // The largest level the tool reads, one brick written again and again (every line but the
  // first a duplicate-cell warning), and one line longer.
  constexpr std::size_t Largest = std::size_t{64} << 20;
  if (given("long.grid")) writeRepeatedLine(work / "long.grid", "0 0 1 0\n", Largest);
  if (given("longer.grid")) writeRepeatedLine(work / "longer.grid", "0 0 1 0\n", Largest + 8);
  std::map<std::string, fs::file_time_type> times;
  for (const char* name : {"bad.grid", "good.grid", "noted.grid", "long.grid", "longer.grid"})
    if (given(name)) times[name] = fs::last_write_time(work / name);
  // The run's peak counts the memory of the test as it was forked.
  malloc_trim(0);
  std::vector<std::string> args = {"--max-problems", "0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome result = runKeepingTails(work.path(), args);
  EXPECT_EQ(result.status, c.status) << lastLines(result.err, 6);
  const auto expectEnd = [](const std::string& stream, const std::string& end, const char* name) {
    if (end.empty()) {
      EXPECT_EQ(stream.substr(0, 2000), "") << name << " is not empty";
    } else {
      EXPECT_EQ(stream.substr(stream.size() - std::min(stream.size(), end.size())), end)
          << name << " ends: " << lastLines(stream, 6);
    }
  };
  expectEnd(result.out, c.outEnd, "standard output");
  expectEnd(result.err, c.errEnd, "standard error");
  EXPECT_LT(result.peakKiB, PeakBoundKiB);
  if (!c.written.empty()) {
    ASSERT_TRUE(fs::exists(work / c.written));
    EXPECT_LT(fs::file_size(work / c.written), c.writtenBound);
    if (!c.writtenHas.empty()) {
      EXPECT_NE(readBytes(work / c.written).find(c.writtenHas), std::string::npos);
    }
  }
  for (const auto& [name, time] : times)
    EXPECT_EQ(fs::last_write_time(work / name), time) << name << " was written";
}

const std::string BadLast = std::to_string(BadLines);
// The last problem of bad.grid's lines in the text form, and of the whole file.
const std::string LastBadLine =
    "bad.grid:" + BadLast + ":1: error: a number was expected, found 'x' [unreadable-line]\n" +
    std::string(BadLast.size() < 5 ? 5 - BadLast.size() : 0, ' ') + BadLast + " | x\n" +
    std::string(std::max<std::size_t>(BadLast.size(), 5), ' ') + " | ^\n";
const std::string BadRefused =
    "bad.grid: error: has errors: not rewritten; run quellon-grid check bad.grid and fix them "
    "first\n";

INSTANTIATE_TEST_SUITE_P(
    OfAHugeLevel, EveryProblem,
    testing::Values(
        EveryProblemCase{
            "check", {"check", "bad.grid"}, 1, LastBadLine, BadLast + " errors in 1 file\n"},
        EveryProblemCase{"info", {"info", "bad.grid"}, 1, "", LastBadLine},
        EveryProblemCase{"render",
                         {"render", "bad.grid", "-o", "bad.png"},
                         1,
                         "",
                         LastBadLine +
                             "quellon-grid: error: the editor cannot open 'bad.grid'; no picture "
                             "written\n"},
        EveryProblemCase{
            "show", {"show", "bad.grid"}, 0, "line " + BadLast + ": cannot be read: \"x\"\n", ""},
        EveryProblemCase{"thumbnail",
                         {"thumbnail", "-s", "64", "bad.grid", "bad.png"},
                         0,
                         "",
                         "",
                         "bad.png",
                         64 * 1024},
        EveryProblemCase{"fmt", {"fmt", "bad.grid"}, 1, "", LastBadLine + BadRefused},
        EveryProblemCase{
            "fmt --check", {"fmt", "--check", "bad.grid"}, 1, "", LastBadLine + BadRefused},
        EveryProblemCase{
            "fmt --diff", {"fmt", "--diff", "bad.grid"}, 1, "", LastBadLine + BadRefused},
        // Every line kept as a warning fmt does not print: the file is too long to diff.
        EveryProblemCase{"fmt of text the editor ignores on every line",
                         {"fmt", "noted.grid"},
                         1,
                         "",
                         "noted.grid:" + std::to_string(NotedLines) +
                             ":9: warning: the editor ignores the text after the fourth number "
                             "[ignored-text]\n" +
                             std::to_string(NotedLines) + " | 0 0 1 0 note\n" +
                             std::string(std::to_string(NotedLines).size(), ' ') +
                             " |         ^~~~\nnoted.grid: error: has text the editor ignores: not "
                             "rewritten; run quellon-grid check noted.grid and remove what follows "
                             "the fourth number on the lines it names\n"},
        EveryProblemCase{"fmt --diff of the largest level the tool reads",
                         {"fmt", "--diff", "long.grid"},
                         1,
                         "",
                         "long.grid: not in the saved form; too long to show as a diff (over "
                         "16384 bytes)\n"},
        EveryProblemCase{"fmt --diff of a level past it",
                         {"fmt", "--diff", "longer.grid"},
                         1,
                         "",
                         "longer.grid: error: the file is larger than this tool reads (more than "
                         "67108864 bytes); it stopped reading there [too-large]\n"
                         "longer.grid: error: has errors: not rewritten; run quellon-grid check "
                         "longer.grid and fix them first\n"},
        EveryProblemCase{
            "diff, the old level", {"diff", "bad.grid", "good.grid"}, 2, "", LastBadLine},
        EveryProblemCase{
            "diff, the new level", {"diff", "good.grid", "bad.grid"}, 2, "", LastBadLine},
        // The page lists the first problems of a level and counts the others.
        EveryProblemCase{"gallery",
                         {"gallery", "bad.grid", "-o", "page.html"},
                         1,
                         "",
                         BadLast + " errors in 1 file\n",
                         "page.html",
                         1024 * 1024,
                         "<li class=\"more\">and " + std::to_string(BadLines - 1000) +
                             " more problems (check lists every one)</li>"},
        EveryProblemCase{
            "convert",
            {"convert", "bad.grid", "bad.tmj"},
            1,
            "",
            LastBadLine + "bad.grid: error: not converted: the editor cannot open it\n"}),
    [](const testing::TestParamInfo<EveryProblemCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(GridTool, ManyProblemsStayOneJsonDocument) {
  file("blank.grid", std::string(100000, '\n'));
  file("clean.grid", "0 0 1 0\n");
  const Outcome result = run({"check", "--format", "json", "blank.grid", "clean.grid"});
  EXPECT_EQ(result.status, 1);
  const nlohmann::json problems = nlohmann::json::parse(result.out);
  // The first 50 lines and how many more there were; no empty-level, as no line was read.
  ASSERT_EQ(problems.size(), 51u);
  EXPECT_EQ(problems[49].at("line"), 50);
  EXPECT_EQ(problems[50].at("code"), "more-problems");
  EXPECT_EQ(problems[50].at("message"), "99950 more problems not shown");
}

}  // namespace
