// quellon-grid's outputs under hostile conditions: an output that is one of its inputs by
// another name (standard input, /dev/stdin, /proc/self/fd/0, a link), a file-size limit on
// standard output, and a gallery of a large folder. Each is refused or ends with one message
// and the status for trouble, in bounded memory, leaving the inputs as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(48 * 1024);

const std::string Level = "0 0 1 0\n5 5 8 3\n";
const std::string OtherLevel = "0 0 1 0\n5 5 8 2\n";

// Every cell of the grid filled, `variant` choosing the bricks: a level whose picture is large.
std::string fullLevel(int variant) {
  std::string text;
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 20; ++column)
      text += std::to_string(row) + " " + std::to_string(column) + " 1 " +
              std::to_string((variant + row + column) % 4) + "\n";
  return text;
}

// Lines each with a problem: output of check and show far beyond a small file-size limit.
std::string levelWithManyProblems() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "15 0 1 0\n";
  return text;
}

struct OutputCase {
  const char* name;
  // Makes the files in the working folder.
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  // Read as standard input, relative to the working folder; empty for none.
  std::string input;
  rlim_t fileSizeLimit;
  int status;
  // The whole of standard error.
  std::string err;
  // Files (relative to the working folder) that must keep their bytes.
  std::vector<std::string> unchanged;
};

TEST_F(GridTool, OutputsThatAreInputsOrCannotBeWrittenEndWithOneMessage) {
  const auto levels = [](const fs::path& w) {
    writeBytes(w / "v.grid", Level);
    writeBytes(w / "b.grid", OtherLevel);
  };
  const auto fullLevels = [](const fs::path& w) {
    writeBytes(w / "full.grid", fullLevel(0));
    writeBytes(w / "full2.grid", fullLevel(1));
    fs::create_directory(w / "levels");
    for (int i = 0; i < 3; ++i)
      writeBytes(w / "levels" / (std::to_string(i) + ".grid"), fullLevel(i));
    writeBytes(w / "problems.grid", levelWithManyProblems());
  };
  const auto isTheLevel = [](const std::string& output, const std::string& input) {
    return "quellon-grid: error: the output '" + output + "' is the level '" + input +
           "'; give another file\n";
  };
  const std::string cannotWriteOut = "quellon-grid: error: cannot write to standard output\n";
  // check's summary, on standard error whatever becomes of its output.
  const std::string checkSummary = "200 errors in 1 file\n";
  const rlim_t none = RLIM_INFINITY;
  const rlim_t small = 1000;

  const OutputCase cases[] = {
      {"render of standard input onto /dev/stdin",
       levels,
       {"render", "-", "-o", "/dev/stdin"},
       "v.grid",
       none,
       2,
       isTheLevel("/dev/stdin", "-"),
       {"v.grid"}},
      {"render of standard input onto /proc/self/fd/0",
       levels,
       {"render", "-", "-o", "/proc/self/fd/0"},
       "v.grid",
       none,
       2,
       isTheLevel("/proc/self/fd/0", "-"),
       {"v.grid"}},
      {"a thumbnail of standard input onto /dev/stdin",
       levels,
       {"thumbnail", "-s", "64", "-", "/dev/stdin"},
       "v.grid",
       none,
       2,
       isTheLevel("/dev/stdin", "-"),
       {"v.grid"}},
      {"diff's picture onto /dev/stdin, the old level",
       levels,
       {"diff", "-", "b.grid", "-o", "/dev/stdin"},
       "v.grid",
       none,
       2,
       isTheLevel("/dev/stdin", "-"),
       {"v.grid", "b.grid"}},
      {"diff's picture onto a hard link of the new level",
       [&](const fs::path& w) {
         levels(w);
         fs::create_hard_link(w / "b.grid", w / "picture.png");
       },
       {"diff", "v.grid", "b.grid", "-o", "picture.png"},
       "",
       none,
       2,
       isTheLevel("picture.png", "b.grid"),
       {"v.grid", "b.grid"}},
      {"a gallery page onto a symbolic link to one of its levels",
       [](const fs::path& w) {
         fs::create_directory(w / "levels");
         writeBytes(w / "levels/a.grid", Level);
         fs::create_symlink("levels/a.grid", w / "page.html");
       },
       {"gallery", "levels", "-o", "page.html"},
       "",
       none,
       2,
       isTheLevel("page.html", "levels/a.grid"),
       {"levels/a.grid"}},
      {"render of standard input to another file",
       levels,
       {"render", "-", "-o", "picture.png"},
       "v.grid",
       none,
       0,
       "",
       {"v.grid"}},

      {"render to standard output under a file-size limit",
       fullLevels,
       {"render", "full.grid", "-o", "-"},
       "",
       small,
       2,
       cannotWriteOut,
       {"full.grid"}},
      {"a thumbnail to standard output under a file-size limit",
       fullLevels,
       {"thumbnail", "-s", "256", "full.grid", "-"},
       "",
       small,
       2,
       cannotWriteOut,
       {"full.grid"}},
      {"a gallery to standard output under a file-size limit",
       fullLevels,
       {"gallery", "levels", "-o", "-"},
       "",
       small,
       2,
       cannotWriteOut,
       {"levels/0.grid"}},
      {"diff's changes under a file-size limit",
       fullLevels,
       {"diff", "full.grid", "full2.grid"},
       "",
       small,
       2,
       cannotWriteOut,
       {"full.grid", "full2.grid"}},
      {"check's problems under a file-size limit",
       fullLevels,
       {"check", "problems.grid"},
       "",
       small,
       2,
       checkSummary + cannotWriteOut,
       {"problems.grid"}},
      {"check's problems as JSON under a file-size limit",
       fullLevels,
       {"check", "--format", "json", "problems.grid"},
       "",
       small,
       2,
       checkSummary + cannotWriteOut,
       {"problems.grid"}},
      {"a level shown under a file-size limit",
       fullLevels,
       {"show", "full.grid"},
       "",
       small,
       2,
       cannotWriteOut,
       {"full.grid"}},
      {"a gallery page file under a file-size limit",
       fullLevels,
       {"gallery", "levels", "-o", "page.html"},
       "",
       small,
       2,
       "quellon-grid: error: cannot write 'page.html': File too large\n",
       {"levels/0.grid"}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir folder;
    c.setup(folder.path());
    std::map<std::string, std::string> before;
    for (const std::string& name : c.unchanged) before[name] = readBytes(folder / name);
    RunOptions options;
    if (!c.input.empty()) options.input = folder / c.input;
    options.fileSizeLimit = c.fileSizeLimit;
    const Outcome result = runGridTool(folder.path(), c.args, options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
    for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(folder / name), bytes) << name;
  }
}

// The page is written as it is made: its memory does not grow with the number of levels. The
// page of this folder held whole, twice as a page built in memory is, would pass the bound.
TEST_F(GridTool, GalleryOfALargeFolderInBoundedMemory) {
  constexpr std::uint64_t GalleryBoundKiB = peakBoundKiB(24 * 1024);
  constexpr int Levels = 450;
  fs::create_directory(work / "levels");
  // Every cell a one-cell brick picked by a fixed pseudo-random sequence, so that each picture,
  // embedded at the size it is shown, weighs tens of kilobytes: a page past the bound comes from
  // few levels, which keeps the run short under the sanitizers.
  std::uint32_t state = 7;
  for (int i = 0; i < Levels; ++i) {
    std::string level;
    for (int row = 0; row < 15; ++row) {
      for (int column = 0; column < 20; ++column) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t pick = (state >> 16) % 17;
        level += std::to_string(row) + " " + std::to_string(column) +
                 (pick < 9 ? " 4 " + std::to_string(pick) : " 5 " + std::to_string(pick - 9)) +
                 "\n";
      }
    }
    writeBytes(work / "levels" / ("level" + std::to_string(i) + ".grid"), level);
  }
  RunOptions options;
  options.timeoutSeconds = 110;
  const Outcome result = run({"gallery", "levels", "-o", "page.html"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "no problems in 450 files\n");
  const std::string page = readBytes(work / "page.html");
  EXPECT_GT(2 * page.size(), std::size_t{24} << 20);
  EXPECT_NE(page.find("<dd id=\"levels\">450</dd>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
  EXPECT_LT(result.peakKiB, GalleryBoundKiB);
}

}  // namespace
