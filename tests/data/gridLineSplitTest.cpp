// The grid file's line split, over the file in pieces of every size, and the limit of each
// number of a line by its field's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/gridLine.h"

namespace {

// The lines the splitter finds in `bytes` handed over in pieces of `pieceSize` bytes. Checks on
// the way that only a line's last part is empty and that every pointer is usable.
std::vector<std::string> splitInPieces(const std::string& bytes, std::size_t pieceSize) {
  std::vector<std::string> lines;
  std::string current;
  const auto part = [&](const char* begin, const char* end, bool endsLine) {
    EXPECT_NE(begin, nullptr);
    EXPECT_LE(begin, end);
    EXPECT_TRUE(endsLine || begin != end) << "an empty part that ends no line";
    current.append(begin, end);
    if (endsLine) {
      lines.push_back(current);
      current.clear();
    }
  };
  GridLineSplitter splitter;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    const std::size_t size = std::min(pieceSize, bytes.size() - at);
    splitter.feed(bytes.data() + at, bytes.data() + at + size, part);
  }
  splitter.finish(part);
  EXPECT_EQ(current, "") << "bytes left in no line";
  return lines;
}

TEST(GridLineSplitter, SameLinesForPiecesOfEverySize) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"0 0 1 0", {"0 0 1 0"}},
      {"0 0 1 0\n", {"0 0 1 0"}},
      {"0 0 1 0\n14 19 8 3", {"0 0 1 0", "14 19 8 3"}},
      {"0 0 1 0\r\n14 19 8 3\r\n", {"0 0 1 0\r", "14 19 8 3\r"}},
      {"\r\n", {"\r"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\nb", {"", "b"}},
      {std::string("1\0 2\n\0", 6), {std::string("1\0 2", 4), std::string("\0", 1)}},
  };
  for (const auto& c : cases) {
    for (std::size_t pieceSize = 1; pieceSize <= c.bytes.size() + 1; ++pieceSize) {
      SCOPED_TRACE("\"" + c.bytes + "\" in pieces of " + std::to_string(pieceSize));
      EXPECT_EQ(splitInPieces(c.bytes, pieceSize), c.lines);
    }
  }
}

// Empty pieces, as a reader may hand over, change nothing, and the end is told only once.
TEST(GridLineSplitter, EmptyPiecesAndASecondFinishAddNothing) {
  std::vector<std::string> lines;
  const auto part = [&](const char* begin, const char* end, bool endsLine) {
    if (endsLine) lines.emplace_back(begin, end);
  };
  const std::string bytes = "7 7 7 7";
  GridLineSplitter splitter;
  splitter.feed(bytes.data(), bytes.data(), part);
  splitter.feed(bytes.data(), bytes.data() + bytes.size(), part);
  splitter.feed(bytes.data() + bytes.size(), bytes.data() + bytes.size(), part);
  splitter.finish(part);
  splitter.finish(part);
  EXPECT_EQ(lines, std::vector<std::string>{""});
}

// Row and column take 64 bits, category and sub-category 32: each field's largest value is a
// number, one more does not fit, wherever a piece of the line ends. A refused number is placed
// at its start (its sign, if any), in its field, at the digit that made it too large.
TEST(GridLineParser, EachNumberFitsItsFieldsWidthUpToItsLargestValue) {
  using Fault = GridLineParser::Fault;
  const struct {
    std::string line;
    std::optional<GridLine> read;  // none: refused as too large
    std::uint64_t offset = 0;
    int field = 0;
    char byte = 0;
  } cases[] = {
      {"0 18446744073709551615 1 0", GridLine{0, 18446744073709551615u, 1, 0}},
      {"0 +00018446744073709551615 1 0", GridLine{0, 18446744073709551615u, 1, 0}},
      {"0 4294967296 1 0", GridLine{0, 4294967296u, 1, 0}},
      {"18446744073709551615 18446744073709551615 4294967295 4294967295",
       GridLine{18446744073709551615u, 18446744073709551615u, 4294967295u, 4294967295u}},
      {"0 0 1 4294967295", GridLine{0, 0, 1, 4294967295u}},
      {"0 18446744073709551616 1 0", std::nullopt, 2, 1, '6'},
      {"0\t+18446744073709551616 1 0", std::nullopt, 2, 1, '6'},
      {"0 18446744073709551620 1 0", std::nullopt, 2, 1, '0'},
      {"0 184467440737095516150 1 0", std::nullopt, 2, 1, '0'},
      {"0 99999999999999999999 1 0", std::nullopt, 2, 1, '9'},
      {"0 0 1 4294967296", std::nullopt, 6, 3, '6'},
      {"0 0 1 +04294967300", std::nullopt, 6, 3, '0'},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.line.size(); ++piece) {
      SCOPED_TRACE("\"" + c.line + "\" in pieces of " + std::to_string(piece));
      GridLineParser parser;
      for (std::size_t at = 0; at < c.line.size(); at += piece)
        parser.feed(c.line.data() + at, c.line.data() + std::min(c.line.size(), at + piece));
      GridLine line;
      ASSERT_EQ(parser.finish(line), c.read.has_value());
      if (c.read) {
        EXPECT_EQ(line.row, c.read->row);
        EXPECT_EQ(line.column, c.read->column);
        EXPECT_EQ(line.category, c.read->category);
        EXPECT_EQ(line.subCategory, c.read->subCategory);
        continue;
      }
      EXPECT_EQ(parser.fault(), Fault::NumberTooLarge);
      EXPECT_EQ(parser.faultOffset(), c.offset);
      EXPECT_EQ(parser.faultField(), c.field);
      EXPECT_EQ(parser.faultByte(), c.byte);
    }
  }
}

}  // namespace
