// The grid file's line split, over the file in pieces of every size, the limit of each number of
// a line by its field's width, and the short path of the common line against the general one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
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

// Whether `line` (its line feed included) has the plain form: four numbers of 1 to PlainDigits
// digits, single spaces between them, a line feed after the fourth and nothing else.
bool isPlain(const std::string& line) {
  if (line.empty() || line.back() != '\n') return false;
  int numbers = 0;
  std::size_t digits = 0;
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    const char c = line[at];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == ' ' && digits != 0) {
      ++numbers;
      if (digits > GridLineParser::PlainDigits) return false;
      digits = 0;
    } else {
      return false;
    }
  }
  return numbers == 3 && digits != 0 && digits <= GridLineParser::PlainDigits;
}

// readPlainLine of `line` followed by `after`, the piece ending `end` bytes after the line's
// start, against feed() and finish() of the line without its line feed: it takes exactly the
// plain lines it holds whole, with the numbers and places the general path finds, and
// takePlainLine leaves a parser, whatever it held, as the general path leaves a fresh one.
void expectPlainPathAgrees(const std::string& line, const std::string& after, std::size_t end) {
  const std::string bytes = line + after;
  GridLineParser::PlainLine plain{};
  const char* const next = GridLineParser::readPlainLine(bytes.data(), bytes.data() + end, plain);
  if (!isPlain(line) || end < line.size()) {
    EXPECT_EQ(next, nullptr);
    return;
  }
  ASSERT_EQ(next, bytes.data() + line.size());
  GridLineParser general;
  GridLine read;
  general.feed(line.data(), line.data() + line.size() - 1);
  ASSERT_TRUE(general.finish(read));
  EXPECT_EQ(plain.line.row, read.row);
  EXPECT_EQ(plain.line.column, read.column);
  EXPECT_EQ(plain.line.category, read.category);
  EXPECT_EQ(plain.line.subCategory, read.subCategory);
  EXPECT_EQ(plain.columnStart, general.fieldStart(1));
  EXPECT_EQ(plain.categoryStart, general.fieldStart(2));
  EXPECT_EQ(plain.subCategoryStart, general.fieldStart(3));
  EXPECT_EQ(plain.length, line.size() - 1);

  // A parser that refused another line, then takes this one.
  GridLineParser taken;
  const std::string refused = "+x";
  taken.feed(refused.data(), refused.data() + refused.size());
  taken.takePlainLine(plain);
  GridLine again;
  ASSERT_TRUE(taken.finish(again));
  EXPECT_EQ(again.row, read.row);
  EXPECT_EQ(again.subCategory, read.subCategory);
  EXPECT_EQ(taken.fault(), general.fault());
  EXPECT_EQ(taken.faultOffset(), general.faultOffset());
  EXPECT_EQ(taken.faultField(), general.faultField());
  EXPECT_FALSE(taken.hasIgnoredText());
  for (int field = 0; field < 4; ++field)
    EXPECT_EQ(taken.fieldStart(field), general.fieldStart(field)) << field;
}

// Every way a line may leave the plain form, or keep it at its limits, with the piece ending at
// every place after the line's start: the short path reads 16 bytes at once where the piece
// holds 24, and number after number near its end.
TEST(GridLineParser, ThePlainPathTakesThePlainLinesAsTheGeneralPathReadsThem) {
  const std::string lines[] = {
      "0 0 1 0\n",
      "14 19 8 3\n",
      "1 22 333 4\n",
      "00 01 00 09\n",
      "12345678 87654321 4294967 99999999\n",
      "99999999 0 0 99999999\n",
      "123456789 0 1 0\n",  // nine digits
      "0 0 1 123456789\n",
      "0 0 1 0",  // no line feed
      "0 0 1 0\r\n",
      "0 0 1 0 \n",
      "0  0 1 0\n",
      " 0 0 1 0\n",
      "0\t0 1 0\n",
      "+0 0 1 0\n",
      "0 0 -1 0\n",
      "0 0 1\n",
      "0 0 1 0 7\n",
      "0 0 1 0x\n",
      "\n",
      " \n",
      "0 0 1 \n",
      std::string("0 0 1 0\0\n", 9),
      "0 0 1 \xc3\xa9\n",
      "\xEF\xBB\xBF"
      "0 0 1 0\n",
  };
  const std::string afters[] = {"", "1 1 1 1\n2 2 2 2\n3 3 3 3\n", std::string(40, 'x'),
                                std::string(40, '7')};
  for (const std::string& line : lines) {
    for (const std::string& after : afters) {
      for (std::size_t end = 0; end <= line.size() + after.size(); ++end) {
        SCOPED_TRACE(testing::PrintToString(line) + " then " + testing::PrintToString(after) +
                     ", the piece ending at " + std::to_string(end));
        expectPlainPathAgrees(line, after, end);
      }
    }
  }
}

// Lines made at random, most near the plain form: numbers of up to ten digits, now and then a
// sign, a tab or a doubled space, a line feed or a carriage return and line feed, text after the
// fourth number.
TEST(GridLineParser, ThePlainPathAgreesWithTheGeneralPathOnLinesMadeAtRandom) {
  std::mt19937 random(20240607);
  const auto below = [&random](unsigned bound) {
    return std::uniform_int_distribution<unsigned>(0, bound - 1)(random);
  };
  const char* const oddSeparators[] = {"  ", "\t", " +", "+", "x", "\r"};
  for (int round = 0; round < 100000; ++round) {
    std::string line;
    for (int field = 0; field < 4; ++field) {
      if (field != 0) line += below(20) == 0 ? oddSeparators[below(std::size(oddSeparators))] : " ";
      const unsigned digits = below(12) == 0 ? 1 + below(10) : 1 + below(2);
      for (unsigned digit = 0; digit < digits; ++digit) line += static_cast<char>('0' + below(10));
    }
    const unsigned ending = below(20);
    line += ending == 0 ? "\r\n" : ending == 1 ? " 1\n" : ending == 2 ? "" : "\n";
    const std::string after = "5 5 5 5\n" + std::string(below(30), '6');
    SCOPED_TRACE(testing::PrintToString(line) + " then " + testing::PrintToString(after));
    expectPlainPathAgrees(line, after, line.size() + after.size());
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
