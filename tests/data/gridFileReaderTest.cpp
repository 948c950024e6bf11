// The grid file reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "dataTestSupport.h"

namespace {

using datatest::Cell;
using datatest::Pairs;
using datatest::pairsOf;

// Fills the public fields directly instead of going through GridData, because the reader takes
// this matrix type. Cells that the list leaves out keep the 0, 0 of a default BrickData.
MatrixTemp2D<BrickData> matrixWith(std::uint64_t width, std::uint64_t height,
                                   const std::vector<Cell>& cells) {
  MatrixTemp2D<BrickData> matrix;
  matrix.width = width;
  matrix.height = height;
  matrix.data.resize(width * height);
  // Entries are written in list order, so a later one for the same cell replaces an earlier one.
  // Positions are not checked and must lie inside the matrix.
  for (const Cell& c : cells) matrix.data[c.column + c.row * width].set(c.category, c.subCategory);
  return matrix;
}

// What the 20 x 15 matrix holds before each read: the reader must keep every cell that no line
// names.
const std::vector<Cell> Before = {{0, 5, 3, 3}, {19, 14, 7, 7}};

// Gives the whole expected matrix: what was there plus what the file adds. Cases whose lines
// change one of the Before cells spell out their full list instead.
std::vector<Cell> beforeAnd(std::vector<Cell> cells) {
  std::vector<Cell> all = Before;
  all.insert(all.end(), cells.begin(), cells.end());
  return all;
}

// Lines count from 1. The tests compare the complete text, final line feed included, so a change
// to the reader's wording has to be made here too.
std::string lineError(std::uint64_t line, const std::filesystem::path& path) {
  return "Error: couldn't read line number " + std::to_string(line) + " of '" + path.u8string() +
         "' grid file.\n";
}

// For a failing file, after still holds the cells of the lines ahead of the failing one: lines
// take effect one by one and an error does not undo them.
struct ReadCase {
  std::string name;
  std::string bytes;
  std::uint64_t failingLine;  // 0 when the read succeeds
  std::vector<Cell> after;    // the whole matrix afterwards, besides (0, 0) cells
};

class ReadLines : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadLines, AppliesLinesOrFailsNamingTheLine) {
  const ReadCase& c = GetParam();
  datatest::TempDir dir;
  const auto path = dir / "level.grid";
  datatest::writeBytes(path, c.bytes);
  MatrixTemp2D<BrickData> matrix = matrixWith(20, 15, Before);

  if (c.failingLine == 0) {
    EXPECT_NO_THROW(readStdGridFromFile(path, matrix));
  } else {
    // Caught by hand because EXPECT_THROW would check the type of the exception but not its
    // message.
    try {
      readStdGridFromFile(path, matrix);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), lineError(c.failingLine, path));
    }
  }
  EXPECT_EQ(matrix.width, 20u);
  EXPECT_EQ(matrix.height, 15u);
  EXPECT_EQ(pairsOf(matrix), pairsOf(matrixWith(20, 15, c.after)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadLines,
    testing::Values(
        // Accepted.
        ReadCase{"OneLine", "2 7 5 1\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"LeadingBlanksTrailingWord", "  2 7 5 1 word\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"TrailingNumbersIgnored", "2 7 5 1 9 9 9\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"WordGluedToFourthNumber", "2 7 5 1x\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"TabsAndOtherBlanks", "\t1\t2\v3\f4\n", 0, beforeAnd({{2, 1, 3, 4}})},
        ReadCase{"CarriageReturnBeforeLineFeed", "0 0 1 0\r\n14 18 8 3\r\n", 0,
                 beforeAnd({{0, 0, 1, 0}, {18, 14, 8, 3}})},
        ReadCase{"NoFinalLineFeed", "0 0 1 0\n0 5 2 4", 0, beforeAnd({{0, 0, 1, 0}, {5, 0, 2, 4}})},
        ReadCase{"EmptyFile", "", 0, Before},
        ReadCase{"PlusSigns", "+2 +7 +5 +1\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"SignedNumbersWithoutBlanks", "2+7+5+1\n", 0, beforeAnd({{7, 2, 5, 1}})},
        ReadCase{"LeadingZeros", "007 0019 1 00\n", 0, beforeAnd({{19, 7, 1, 0}})},
        ReadCase{"Largest32BitValues", "1 1 4294967295 4294967295\n", 0,
                 beforeAnd({{1, 1, 4294967295u, 4294967295u}})},
        ReadCase{"BottomRightCell", "14 19 8 3\n", 0, {{0, 5, 3, 3}, {19, 14, 8, 3}}},
        ReadCase{"CategoryZeroEmptiesCell", "5 0 0 0\n", 0, {{19, 14, 7, 7}}},
        ReadCase{"SubCategoryOfEmptyCellKept", "14 19 0 7\n", 0, {{0, 5, 3, 3}, {19, 14, 0, 7}}},
        ReadCase{"LaterLineWins", "3 3 1 1\n3 3 2 2\n", 0, beforeAnd({{3, 3, 2, 2}})},
        ReadCase{"BytesAfterFourthNumberIgnored", std::string("1 1 1 1\0\xff\n", 10), 0,
                 beforeAnd({{1, 1, 1, 1}})},
        // Line errors.
        ReadCase{"ThreeNumbers", "0 0 1 0\n2 7 5\n", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"ThreeNumbersLastLine", "0 0 1 0\n2 7 5", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"EmptyLine", "0 0 1 0\n\n1 1 1 1\n", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"SecondFinalLineFeed", "0 0 1 0\n\n", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"OnlyALineFeed", "\n", 1, Before},
        ReadCase{"BlanksOnly", "0 0 1 0\n \t\r\n", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"CarriageReturnOnly", "\r\n", 1, Before},
        ReadCase{"Category4294967296", "0 0 1 0\n1 1 4294967296 0\n", 2, beforeAnd({{0, 0, 1, 0}})},
        ReadCase{"SubCategory4294967296", "1 1 1 4294967296\n", 1, Before},
        ReadCase{"Row2To64", "18446744073709551616 0 1 0\n", 1, Before},
        ReadCase{"NegativeRow", "-1 0 1 0\n", 1, Before},
        ReadCase{"NegativeCategory", "0 0 -1 0\n", 1, Before},
        ReadCase{"SignWithoutDigit", "+ 2 7 5 1\n", 1, Before},
        ReadCase{"DoubleSign", "++2 7 5 1\n", 1, Before},
        ReadCase{"SignEndsTheLine", "2 7 5 +\n", 1, Before},
        ReadCase{"Row15On20x15", "0 0 1 0\n1 1 1 1\n15 0 1 0\n", 3,
                 beforeAnd({{0, 0, 1, 0}, {1, 1, 1, 1}})},
        ReadCase{"Column20On20x15", "0 20 1 0\n", 1, Before},
        // Row x width + column would wrap around to cell 1 if the row were not checked.
        ReadCase{"LargestRow", "18446744073709551615 1 1 0\n", 1, Before},
        ReadCase{"Letters", "0 0 abc 0\n", 1, Before},
        ReadCase{"HexPrefix", "0x1 0 1 0\n", 1, Before},
        ReadCase{"CommaSeparated", "0,0,1,0\n", 1, Before},
        ReadCase{"WordGluedToThirdNumber", "0 0 1x 0\n", 1, Before}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// An empty path has a message of its own, different from that of a named file that cannot be
// opened.
TEST(ReadGridFile, EmptyPathLeavesMatrix) {
  MatrixTemp2D<BrickData> matrix = matrixWith(20, 15, Before);
  try {
    readStdGridFromFile("", matrix);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: couldn't open grid file, because the path is empty.\n");
  }
  EXPECT_EQ(pairsOf(matrix), pairsOf(matrixWith(20, 15, Before)));
}

// Only regular files are read. A FIFO or a device would block the open or the reads for ever
// or fill memory: each read runs in a child process with a time limit.
TEST(ReadGridFile, FilesThatCannotBeOpened) {
  datatest::TempDir dir;
  std::filesystem::create_directory(dir / "folder.grid");
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would wait for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo.grid").c_str(), 0644), 0);
  // The target is relative to the link's own folder, so it leads to the FIFO beside it. This
  // catches a check that looks at the link and not at what it points to.
  std::filesystem::create_symlink("fifo.grid", dir / "linkToFifo.grid");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket.grid").string();
  // The strict comparison leaves room for the terminating zero. copy does not write one; the
  // zeroed address already has it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // bind creates socket.grid in the folder; the descriptor stays open until the loop below is
  // done.
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(socketFd, 1), 0);

  // The path appears in the message as UTF-8 text, exactly as given.
  for (const auto& path :
       {dir / "missing.grid", dir / u8"niveau-\u00e9t\u00e9.grid", dir / "folder.grid",
        dir / "no-folder" / "level.grid", dir / "fifo.grid", dir / "linkToFifo.grid",
        dir / "socket.grid", std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    // The child works on its own copy of memory, so the matrix is built and checked inside it and
    // the outcome comes back as text. The limit of 10 seconds replaces the default of 30.
    const datatest::ChildResult result = datatest::runInChild(
        [&path] {
          MatrixTemp2D<BrickData> matrix = matrixWith(20, 15, Before);
          try {
            readStdGridFromFile(path, matrix);
          } catch (const std::runtime_error& error) {
            // A changed matrix adds words to the message, so the one text comparison in the parent
            // covers both the error and the untouched cells.
            const bool kept = pairsOf(matrix) == pairsOf(matrixWith(20, 15, Before));
            return error.what() + std::string(kept ? "" : "(the matrix changed)");
          }
          return std::string("no error");
        },
        10);
    // runInChild sets an alarm in the child, so an end by SIGALRM means a read that hung. Checking
    // it first tells that apart from other failures.
    EXPECT_NE(result.signal, SIGALRM) << "the read did not end";
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.text, "Error: couldn't open '" + path.u8string() +
                               "' grid file in order to load matrix brick data.\n");
  }
  ::close(socketFd);
}

// A line of 64 MiB, in a file without a line feed or with one far away, is read with the
// same few buffers as a short one.
TEST(ReadGridFile, EndlessLineTakesNoMemory) {
  struct Case {
    std::string name;
    std::string head;
    char fill;  // 64 MiB of it follow the head
    std::string tail;
    std::uint64_t failingLine;
    std::vector<Cell> after;
  };
  const Case cases[] = {
      {"BlanksWithoutLineFeed", "0 0 1", ' ', "", 1, Before},
      {"TextAfterFourNumbers",
       "2 7 5 1 ",
       'x',
       "\n14 19 8 3\n",
       0,
       {{0, 5, 3, 3}, {7, 2, 5, 1}, {19, 14, 8, 3}}},
  };
  datatest::TempDir dir;
  const auto path = dir / "long.grid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block closes the stream before the child opens the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.head;
      // Writing 64 pieces of 1 MiB spares the test itself from holding the whole line in memory.
      const std::string piece(1 << 20, c.fill);
      for (int i = 0; i < 64; ++i) out << piece;
      out << c.tail;
      // A failed write, such as on a full disk, shows here instead of as a puzzling result of the
      // read.
      ASSERT_TRUE(out.flush());
    }
    const datatest::ChildResult result = datatest::runInChild([&] {
      MatrixTemp2D<BrickData> matrix = matrixWith(20, 15, Before);
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      // ru_maxrss is the peak so far, in KiB on Linux, and does not fall again. The matrix is
      // therefore built before this point, and each case gets a new child, so that an earlier peak
      // does not hide growth during the read.
      const long before = usage.ru_maxrss;
      std::string message;
      try {
        readStdGridFromFile(path, matrix);
      } catch (const std::runtime_error& error) {
        message = error.what();
      }
      ::getrusage(RUSAGE_SELF, &usage);
      const bool cells = pairsOf(matrix) == pairsOf(matrixWith(20, 15, c.after));
      return message + (cells ? "" : "(cells differ)") + "|" +
             std::to_string(usage.ru_maxrss - before);
    });
    ASSERT_TRUE(result.finished);
    // The message contains a path, which may itself hold a bar. The last bar is the separator,
    // since the number after it has none.
    const std::size_t bar = result.text.rfind('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(result.text.substr(0, bar), c.failingLine == 0 ? "" : lineError(1, path));
    // 4096 KiB is 4 MiB, a sixteenth of the long line: enough for some buffers, too little for a
    // reader that stores the line.
    EXPECT_LT(std::stol(result.text.substr(bar + 1)), 4096) << "KiB more memory at the peak";
  }
}

// Blanks, numbers and long trailing text of many sizes, so that line ends, numbers and blanks
// fall on every kind of boundary of however the reader buffers the file.
TEST(ReadGridFile, LongLinesAndPaddingOfManySizes) {
  datatest::TempDir dir;
  const auto path = dir / "long.grid";
  // Most sizes lie at or next to 4096, 65536 and 131072, powers of two that are likely buffer
  // sizes. One byte more or less moves a number or line end across such a boundary.
  for (std::size_t pad :
       {1u, 4095u, 4096u, 4097u, 65533u, 65534u, 65535u, 65536u, 65537u, 131071u, 200000u}) {
    SCOPED_TRACE(pad);
    // The first line glues the x's to its fourth number, which must still be read as 4. The second
    // is padded with tabs, so both kinds of blank are covered.
    const std::string bytes = std::string(pad, ' ') + "12 17 3 4" + std::string(pad, 'x') + "\n" +
                              std::string(pad, '\t') + "13 18 4294967295 5\n";
    datatest::writeBytes(path, bytes);
    // A new matrix for each size keeps cells of the previous round from hiding a line that was not
    // applied.
    MatrixTemp2D<BrickData> matrix = matrixWith(20, 15, {});
    readStdGridFromFile(path, matrix);
    EXPECT_EQ(pairsOf(matrix),
              pairsOf(matrixWith(20, 15, {{17, 12, 3, 4}, {18, 13, 4294967295u, 5}})));

    datatest::writeBytes(path, bytes + std::string(pad, ' ') + "\n");
    try {
      readStdGridFromFile(path, matrix);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), lineError(3, path));
    }
  }
}

// A matrix record whose data holds fewer cells than width x height: no line may reach beyond it.
TEST(ReadGridFile, ShortDataIsNeverOverrun) {
  datatest::TempDir dir;
  const auto path = dir / "level.grid";
  datatest::writeBytes(path, "0 9 1 1\n0 10 1 1\n");
  MatrixTemp2D<BrickData> matrix;
  matrix.width = 20;
  matrix.height = 15;
  // With 10 cells, index 9 is the last one. Column 10 of row 0 is within the width of 20, so
  // checking width and height alone would let the second line write past the end.
  matrix.data.resize(10);
  EXPECT_THROW(readStdGridFromFile(path, matrix), std::runtime_error);
  // The line before the failing one reached the last real cell, so the limit is not set one too
  // low.
  EXPECT_EQ(matrix.data[9].category, 1u);
}

TEST(ReadGridFile, GridDataReadFilePassesErrorsThrough) {
  GridData grid(20, 15);
  EXPECT_THROW(grid.readFile(""), std::runtime_error);
  datatest::TempDir dir;
  datatest::writeBytes(dir / "a.grid", "14 19 8 3\n15 0 1 0\n");
  try {
    grid.readFile(dir / "a.grid");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), lineError(2, dir / "a.grid"));
  }
  EXPECT_EQ(grid.getData(19, 14).category, 8u);
}

}  // namespace
