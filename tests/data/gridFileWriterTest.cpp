// The grid file writer: exact bytes, a failed save keeps the previous file, round trips.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "dataTestSupport.h"

namespace fs = std::filesystem;

namespace {

using datatest::fullGrid;
using datatest::saveOpenError;

// The message of the runtime_error that f throws, or "" when it throws none.
std::string messageOf(const std::function<void()>& f) {
  // Only runtime_error is caught here; another exception type passes through and fails the test
  // that called.
  try {
    f();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// The sizes are compared first so that the loop can use a's indices on b. The length of data is
// checked apart from width and height because a matrix may hold fewer cells than width x height,
// as the short-data tests below do.
bool sameMatrix(const MatrixTemp2D<BrickData>& a, const MatrixTemp2D<BrickData>& b) {
  if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size()) return false;
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    if (a.data[i].category != b.data[i].category) return false;
    if (a.data[i].subCategory != b.data[i].subCategory) return false;
  }
  return true;
}

// changeSquare takes the column first, then the row, so (19, 14) is the last cell of a 20 x 15
// grid. Each call builds a new grid, so a test may change its copy and still compare with a fresh
// one.
GridData workedExample() {
  GridData grid(20, 15);
  grid.changeSquare(0, 0, BrickData(1, 0));
  grid.changeSquare(5, 0, BrickData(2, 4));
  grid.changeSquare(6, 0, BrickData(2, 5));
  grid.changeSquare(19, 14, BrickData(8, 3));
  return grid;
}

// A line is row, column, category, subCategory, the reverse of changeSquare's column and row:
// changeSquare(5, 0, BrickData(2, 4)) gives "0 5 2 4". Lines run row by row. This text and
// workedExample() must be changed together.
const std::string WorkedExampleBytes = "0 0 1 0\n0 5 2 4\n0 6 2 5\n14 19 8 3\n";

TEST(SaveGridFile, WorkedExampleBytesAndReadBack) {
  datatest::TempDir dir;
  GridData grid = workedExample();
  grid.changeSquare(10, 10, BrickData(0, 3));  // counts as empty: not written
  grid.saveToFile(dir / "example.grid");
  EXPECT_EQ(datatest::readBytes(dir / "example.grid"), WorkedExampleBytes);

  GridData readBack(20, 15);
  readBack.readFile(dir / "example.grid");
  // The comparison uses a fresh example, not grid: grid still holds subCategory 3 at (10, 10),
  // which the file does not carry, and sameMatrix looks at subCategory even where the category is
  // 0.
  EXPECT_TRUE(sameMatrix(readBack.getMatrix(), workedExample().getMatrix()));
  EXPECT_EQ(datatest::namesIn(dir.path()), std::set<std::string>{"example.grid"});
}

TEST(SaveGridFile, EmptyGridGivesZeroBytesReplacingOldContent) {
  datatest::TempDir dir;
  datatest::writeBytes(dir / "level.grid", WorkedExampleBytes);
  GridData grid(20, 15);
  // A brick of category 0 gives no line, so the saved form has no bytes at all, and the save must
  // still empty the old file rather than leave it alone.
  grid.changeSquare(1, 1, BrickData(0, 9));
  grid.saveToFile(dir / "level.grid");
  EXPECT_EQ(datatest::readBytes(dir / "level.grid"), "");
}

struct RoundTripCase {
  std::string name;
  std::uint64_t width;
  std::uint64_t height;
  double fill;  // share of cells holding a brick
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Large grids make files of several buffers, so line ends fall on buffer boundaries.
TEST_P(RoundTrip, SaveThenReadGivesTheSameMatrix) {
  const RoundTripCase& c = GetParam();
  // The fixed seed makes a failing grid come back on the next run.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::uniform_int_distribution<std::uint32_t> value(0, 4294967295u);
  GridData grid(c.width, c.height);
  for (std::uint64_t row = 0; row < c.height; ++row) {
    for (std::uint64_t column = 0; column < c.width; ++column) {
      // share is below 1.0, so a fill of 1.0 puts a brick in each cell. The category stays within
      // 1 to 4294967295: a drawn 4294967295 gives remainder 0 and category 1. Category 0 would not
      // be written, and its random subCategory would be lost on the way back.
      if (share(random) < c.fill)
        grid.changeSquare(column, row, BrickData(1 + value(random) % 4294967295u, value(random)));
    }
  }
  datatest::TempDir dir;
  grid.saveToFile(dir / "round.grid");
  GridData readBack(c.width, c.height);
  readBack.readFile(dir / "round.grid");
  EXPECT_TRUE(sameMatrix(readBack.getMatrix(), grid.getMatrix()));
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTrip,
                         testing::Values(RoundTripCase{"OneCell", 1, 1, 1.0},
                                         RoundTripCase{"Editor20x15Full", 20, 15, 1.0},
                                         RoundTripCase{"Editor20x15Sparse", 20, 15, 0.2},
                                         RoundTripCase{"Wide3000x40", 3000, 40, 0.7},
                                         RoundTripCase{"Tall7x20000", 7, 20000, 1.0}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           // gtest needs parameter names that are unique and free of spaces and
                           // punctuation, which limits what a new row may be called.
                           return info.param.name;
                         });

TEST(SaveGridFile, ReadingOverBricksKeepsUnnamedCells) {
  datatest::TempDir dir;
  workedExample().saveToFile(dir / "example.grid");
  GridData grid(20, 15);
  // The file names (0, 0), so reading turns 6 6 into 1 0 there. It has no line for (3, 3), so 4 4
  // stays: readFile lays its bricks over the grid and does not clear it first.
  grid.changeSquare(0, 0, BrickData(6, 6));
  grid.changeSquare(3, 3, BrickData(4, 4));
  grid.readFile(dir / "example.grid");
  GridData expected = workedExample();
  expected.changeSquare(3, 3, BrickData(4, 4));
  EXPECT_TRUE(sameMatrix(grid.getMatrix(), expected.getMatrix()));
}

struct WriterErrorCase {
  std::string name;
  std::function<fs::path(const fs::path& dir)> prepare;  // makes the fixture, gives the path
  // The expected text is a function because it depends on the path, which is known only after
  // prepare has run in the test's own temporary folder.
  std::function<std::string(const fs::path& path)> message;
};

class WriterErrors : public testing::TestWithParam<WriterErrorCase> {};

TEST_P(WriterErrors, ThrowLeavingTheFolderAsItWas) {
  const WriterErrorCase& c = GetParam();
  datatest::TempDir dir;
  // The FileUsedAsFolder row builds its path through this file, so it has to exist before the
  // save.
  datatest::writeBytes(dir / "other.grid", "1 1 1 1\n");
  const fs::path path = c.prepare(dir.path());
  // Taken after prepare, so the links and folders it makes count as part of the folder's earlier
  // state.
  const auto namesBefore = datatest::namesIn(dir.path());

  // A save that wrongly succeeds gives "" here, which matches none of the expected messages.
  EXPECT_EQ(messageOf([&] { workedExample().saveToFile(path); }), c.message(path));
  EXPECT_EQ(datatest::namesIn(dir.path()), namesBefore);
  EXPECT_EQ(datatest::readBytes(dir / "other.grid"), "1 1 1 1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriterErrors,
    testing::Values(
        WriterErrorCase{"EmptyPath", [](const fs::path&) { return fs::path(); },
                        [](const fs::path&) {
                          return std::string(
                              "Error: couldn't open grid file to save matrix because the file "
                              "path is empty.\n");
                        }},
        WriterErrorCase{"MissingFolder",
                        [](const fs::path& dir) { return dir / "no-folder" / "level.grid"; },
                        saveOpenError},
        WriterErrorCase{"DirectoryAtPath",
                        [](const fs::path& dir) {
                          fs::create_directory(dir / "level.grid");
                          datatest::writeBytes(dir / "level.grid" / "inside", "x");
                          return dir / "level.grid";
                        },
                        saveOpenError},
        WriterErrorCase{"TrailingSlash", [](const fs::path& dir) { return dir / "level.grid/"; },
                        saveOpenError},
        WriterErrorCase{"FileUsedAsFolder",
                        [](const fs::path& dir) { return dir / "other.grid" / "level.grid"; },
                        saveOpenError},
        WriterErrorCase{"SymlinkLoop",
                        [](const fs::path& dir) {
                          // The two links point at each other, so following them never reaches a
                          // file and the system reports a loop.
                          fs::create_symlink("b.grid", dir / "a.grid");
                          fs::create_symlink("a.grid", dir / "b.grid");
                          return dir / "a.grid";
                        },
                        saveOpenError},
        WriterErrorCase{"SymlinkToDirectory",
                        [](const fs::path& dir) {
                          fs::create_directory(dir / "sub");
                          fs::create_symlink("sub", dir / "level.grid");
                          return dir / "level.grid";
                        },
                        saveOpenError}),
    [](const testing::TestParamInfo<WriterErrorCase>& info) { return info.param.name; });

// A save whose writes fail part-way, as on a full disk: a child process saves with a small
// RLIMIT_FSIZE, so write() fails with EFBIG once the limit is reached. The file is replaced
// by rename, or, when it has a second hard link, written in place; either way it keeps its
// bytes and the folder holds no new file.
struct DiskFullCase {
  std::string name;
  rlim_t limit;  // bytes the new file may hold
};

// The bool asks for a second hard link, which switches the save from renaming to writing in place.
// Each limit is run both ways.
class DiskFull : public testing::TestWithParam<std::tuple<DiskFullCase, bool>> {};

TEST_P(DiskFull, PreviousFileStaysByteIdenticalAndNoTempFileIsLeft) {
  const DiskFullCase& c = std::get<0>(GetParam());
  const bool inPlace = std::get<1>(GetParam());
  datatest::TempDir dir;
  const fs::path path = dir / "level.grid";
  // The old file has 34 + 8 = 42 bytes. Limits 0 and 16 fall inside it, 100 and 3000 beyond its
  // end, so an in-place save is stopped in both regions. It is written by the parent, which has no
  // limit.
  const std::string previous = WorkedExampleBytes + "3 3 3 3\n";
  datatest::writeBytes(path, previous);
  // A rename would give only level.grid the new file and leave twin.grid on the old one, so a file
  // with two names has to keep its inode.
  if (inPlace) fs::create_hard_link(path, dir / "twin.grid");
  const auto namesBefore = datatest::namesIn(dir.path());
  std::string fullBytes;
  const GridData grid = fullGrid(fullBytes);
  // With a limit at or above the full size the save would succeed and the checks below would test
  // nothing.
  ASSERT_GT(fullBytes.size(), c.limit);

  const datatest::ChildResult result = datatest::runInChild([&] {
    // The limit holds for a whole process, so it is set in the child; in the test process it would
    // also hit the files of later tests.
    datatest::limitFileSize(c.limit);
    grid.saveToFile(path);
    return std::string();
  });

  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.text, datatest::fullGridWriteError(path, c.limit));
  EXPECT_EQ(datatest::readBytes(path), previous);
  if (inPlace) {
    EXPECT_EQ(datatest::readBytes(dir / "twin.grid"), previous);
  }
  EXPECT_EQ(datatest::namesIn(dir.path()), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiskFull,
    testing::Combine(testing::Values(DiskFullCase{"NothingFits", 0}, DiskFullCase{"MidLine", 100},
                                     // "0 0 1 0\n" and "0 1 2 1\n" are 8 bytes each
                                     DiskFullCase{"AtALineEnd", 16},
                                     DiskFullCase{"NearTheEnd", 3000}),
                     testing::Values(false, true)),
    [](const testing::TestParamInfo<std::tuple<DiskFullCase, bool>>& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "InPlace" : "ByRename");
    });

TEST(SaveGridFile, ThroughSymlinksReplacesTargetAndKeepsLinks) {
  datatest::TempDir dir;
  datatest::TempDir other;
  datatest::writeBytes(dir / "real.grid", "old\n");
  datatest::writeBytes(other / "far.grid", "old\n");
  // The link's text is resolved against the folder holding the link, not the current directory.
  fs::create_symlink("real.grid", dir / "relative.grid");
  fs::create_symlink(dir / "relative.grid", dir / "chain.grid");
  fs::create_symlink(other / "far.grid", dir / "absolute.grid");
  // new.grid does not exist yet: saving through this link has to create it.
  fs::create_symlink("new.grid", dir / "dangling.grid");

  struct Case {
    std::string link;
    fs::path target;
  };
  for (const Case& c :
       {Case{"relative.grid", dir / "real.grid"}, Case{"chain.grid", dir / "real.grid"},
        Case{"absolute.grid", other / "far.grid"}, Case{"dangling.grid", dir / "new.grid"}}) {
    SCOPED_TRACE(c.link);
    // The relative.grid round already left the new bytes in real.grid. Without this reset the
    // chain.grid round would pass even if its save did nothing.
    datatest::writeBytes(dir / "real.grid", "old\n");
    const fs::path linkTextBefore = fs::read_symlink(dir / c.link);
    workedExample().saveToFile(dir / c.link);
    // Renaming a new file onto the link's own name would turn the link into a regular file, which
    // this catches.
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(fs::read_symlink(dir / c.link), linkTextBefore);
    // symlink_status does not follow links, so this also shows that the target itself is no link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
    EXPECT_EQ(datatest::readBytes(c.target), WorkedExampleBytes);
  }
  EXPECT_EQ(datatest::namesIn(dir.path()),
            (std::set<std::string>{"real.grid", "relative.grid", "chain.grid", "absolute.grid",
                                   "dangling.grid", "new.grid"}));
  EXPECT_EQ(datatest::namesIn(other.path()), std::set<std::string>{"far.grid"});
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A missing
// file gives 0, which none of the callers expects, so it fails their comparison.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(SaveGridFile, ReplacedFileKeepsPermissionBits) {
  datatest::TempDir dir;
  // Under the common umask 022 a new file gets 0644, which is not among these modes, so a save
  // that did not carry the mode over would be noticed.
  for (mode_t mode : {0600, 0640, 0604, 0755}) {
    SCOPED_TRACE(mode);
    const fs::path path = dir / "level.grid";
    datatest::writeBytes(path, "old\n");
    // chmod is not filtered by the umask, so the file has exactly this mode before the save.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    workedExample().saveToFile(path);
    EXPECT_EQ(modeOf(path), mode);
    EXPECT_EQ(datatest::readBytes(path), WorkedExampleBytes);
    fs::remove(path);
  }
}

TEST(SaveGridFile, NewFileTakesModeFromUmask) {
  datatest::TempDir dir;
  for (mode_t mask : {022, 027, 077, 0}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so the old one is put back right after the save,
    // before other files are made.
    const mode_t old = ::umask(mask);
    workedExample().saveToFile(dir / "new.grid");
    ::umask(old);
    // For example, mask 027 gives 0666 & ~027 = 0640.
    EXPECT_EQ(modeOf(dir / "new.grid"), 0666 & ~mask);
    // If the file stayed, the next round would replace it and keep its mode instead of taking one
    // from the new mask.
    fs::remove(dir / "new.grid");
  }
}

// The saved form computed in memory is exactly what a save writes, so the two can be compared
// by callers that never touch the file.
TEST(SaveGridFile, SavedFormIsTheBytesTheSaveWrites) {
  std::string fullBytes;
  // fullGrid fills fullBytes as it builds the grid, so this call must come before the table below
  // copies that string.
  const MatrixTemp2D<BrickData> full = fullGrid(fullBytes).getMatrix();
  MatrixTemp2D<BrickData> shortData;
  shortData.width = 20;
  shortData.height = 15;
  // 22 cells cover row 0 and the first two cells of row 1. Index 21 is row 21 / 20 = 1, column 21
  // % 20 = 1, hence the line "1 1 4 4".
  shortData.data.resize(22);
  shortData.data[21].set(4, 4);
  shortData.data[3].set(0, 9);  // category 0: no line
  // Only height changes; data keeps the length it had for 15 rows, so the two disagree.
  MatrixTemp2D<BrickData> noRows = GridData(20, 15).getMatrix();
  noRows.height = 0;
  GridData oneBrick(20, 15);
  // The largest 32-bit values in the last cell: handled as signed numbers they would come out as
  // -1.
  oneBrick.changeSquare(19, 14, BrickData(4294967295u, 4294967295u));
  const struct {
    std::string name;
    MatrixTemp2D<BrickData> matrix;
    std::string bytes;
  } cases[] = {
      {"Empty", GridData(20, 15).getMatrix(), ""},
      {"OneBrick", oneBrick.getMatrix(), "14 19 4294967295 4294967295\n"},
      {"WorkedExample", workedExample().getMatrix(), WorkedExampleBytes},
      {"Full", full, fullBytes},
      {"ShortData", shortData, "1 1 4 4\n"},
      {"NoRows", noRows, ""},
  };
  datatest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(savedGridForm(c.matrix), c.bytes);
    // All rounds save to the same file, so the single line of ShortData, coming after the long
    // Full form, also shows that no old bytes remain.
    saveStdGridToFile(dir / "level.grid", c.matrix);
    EXPECT_EQ(datatest::readBytes(dir / "level.grid"), c.bytes);
  }
}

// A matrix record whose data holds fewer cells than width x height: only the cells it has are
// written.
TEST(SaveGridFile, ShortDataIsNeverOverrun) {
  datatest::TempDir dir;
  MatrixTemp2D<BrickData> matrix;
  matrix.width = 20;
  matrix.height = 15;
  // Width and height promise 300 cells, so a writer that trusted them alone would read from index
  // 22 on, past the end of data.
  matrix.data.resize(22);
  matrix.data[21].set(4, 4);
  saveStdGridToFile(dir / "short.grid", matrix);
  EXPECT_EQ(datatest::readBytes(dir / "short.grid"), "1 1 4 4\n");
}

}  // namespace
