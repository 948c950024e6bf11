// The grid file's line split, over the file in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
